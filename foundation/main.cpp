// The game program: plays the game in the working directory.
int main() { return 0; }
