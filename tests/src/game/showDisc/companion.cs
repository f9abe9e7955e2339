$companion = 1;
