expect(true, "the file after an endless one runs");
