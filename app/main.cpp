#include <iostream>
#include <string>
#include <vector>

// Stand-in entry until the console and the command line land.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-v")) {
        std::cout << "0.18.0" << std::endl;
        return 0;
    }
    std::cerr << "No mode provided. Please use one of 'check', 'compile', 'verify', 'validate', "
                 "'export', 'list'"
              << std::endl;
    return 1;
}
