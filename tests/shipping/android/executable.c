// An arm64 program, not a library: the package script refuses it.
int main(void) { return 0; }
