// A game stuck in its entry script: it never returns to look at the buttons or show a frame.
while (1) {}
