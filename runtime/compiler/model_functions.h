// Compiled functions made from an environment's estimated models: the model entry set (the MODEL
// program and the MODPARMS entry with its estimates) turned into the statements of a
// method that evaluates the model's equations once, and the signature cmpfnc gives it.
#pragma once
#include <string>
#include <vector>

namespace qor::cmp {

// What a call of the model takes and gives: its inputs by name (the EXOG role, then the CONTROL
// role, each as far as the equations read it), which of them are optional (CONTROL), and the
// variable holding its result (the one the first equation of EQUATIONS solves).
struct ModelSignature {
    std::vector<std::string> inputs;
    std::vector<unsigned char> optional;
    std::string result;
};

// Reads the model entry set "library.catalog.model" (`set`, upper case) whose MODEL entry exists
// and makes method `method` of it. Answers an empty text with the method's statements in
// `statements` and its signature in `signature`, else why the model cannot be used.
std::string model_function_source(const std::string& set, const std::string& method, std::vector<std::string>& statements,
                                  ModelSignature& signature);

}  // namespace qor::cmp
