// Writes the Python client's table of the Risk methods (velmora_methods.py) from the one method
// table, at build time: slot, name and the parameters' kinds and names.
#include <cstdio>
#include <string>

#include "host/risk_interface.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_method_table OUTPUT.py\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "# The Risk methods, written at build time from host/risk_interface.h.\n");
    std::fprintf(out, "# name: (slot, ((kind, parameter), ...)); kind 'string' or 'int32'.\n");
    std::fprintf(out, "METHODS = {\n");
    for (const risk_method& m : risk_methods) {
        std::fprintf(out, "    %s: (%d, (", ("'" + std::string(m.name) + "'").c_str(), m.slot);
        for (int p = 0; p < m.arity; ++p) {
            const char* kind = m.params[p].kind == risk_param_kind::int32 ? "int32"
                               : m.params[p].kind == risk_param_kind::string ? "string" : "object";
            std::fprintf(out, "('%s', '%s'), ", kind, m.params[p].name);
        }
        std::fprintf(out, ")),\n");
    }
    std::fprintf(out, "}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
