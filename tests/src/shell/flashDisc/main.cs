// Requests the save set-up; the next platform step carries it out.
FlashStreamInit();
