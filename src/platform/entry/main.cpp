// The program's process entry: hands over to the console entry of the platform layer, which
// brings the console's services up and runs the game object.
int wiiConsoleMain();

int main() { return wiiConsoleMain(); }
