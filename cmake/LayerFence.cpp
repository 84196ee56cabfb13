// The program each layer is linked whole into, with only the layers below it (cmake/Layers.cmake
// says why). Linking it is the check; it is never run.
int main() { return 0; }
