// The entry point of the layer link checks: each links one layer's library
// whole, so that every reference it makes must be found below it.
int main() { return 0; }
