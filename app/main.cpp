// Entry point of the showcase.
int main() { return 0; }
