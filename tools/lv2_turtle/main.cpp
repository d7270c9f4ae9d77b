// Build step of km_add_lv2_bundle: loads a freshly built LV2 module and has it write its bundle's Turtle files.
// Usage: km_lv2_turtle <module.so> <bundle folder>
#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: km_lv2_turtle <module.so> <bundle folder>\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "km_lv2_turtle: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    using WriteTurtle = int (*)(const char*, const char*);
    auto write = reinterpret_cast<WriteTurtle>(dlsym(module, "km_lv2_write_turtle"));
    if (write == nullptr) {
        std::fprintf(stderr, "km_lv2_turtle: %s is not one of our LV2 modules\n", argv[1]);
        return 1;
    }
    std::string binary = argv[1];
    if (const auto slash = binary.rfind('/'); slash != std::string::npos)
        binary.erase(0, slash + 1);
    return write(argv[2], binary.c_str());
}
