#include <cstdio>

int main() {
    std::puts("Rigwright: the editor window is not there yet; the skeleton runtime is built and tested (make test).");
    return 0;
}
