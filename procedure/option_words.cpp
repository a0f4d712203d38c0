// The words of the enumerated run options (CUBE=POSTREPORT, KERNEL=TRIANGULAR, PREREPORT alone):
// one table maps each word to its option and value, for SETOPTIONS, PROJECT and RUNPROJECT alike.
#include <cctype>
#include <cstdlib>
#include <string>

#include "host/print.h"
#include "procedure/housekeeping.h"

namespace zozu {

namespace {

struct OptionWord {
    const char* option;   // the option's name
    const char* word;     // a word it takes
    int value;            // the value the word stands for
    bool alone = true;    // the word written alone names the option and the value
};

// NORMAL names both a kernel and a database style, so written alone it is refused as ambiguous.
constexpr OptionWord kOptionWords[] = {
    {"CUBE", "NONE", 0},          {"CUBE", "PREREPORT", 1},      {"CUBE", "POSTREPORT", 2},
    {"KERNEL", "NORMAL", 1},      {"KERNEL", "TRIANGULAR", 2},   {"KERNEL", "QUADRATIC", 3},
    {"PSDMETHOD", "OLDSPECTRAL", 1}, {"PSDMETHOD", "DOWNWEIGHT", 2}, {"PSDMETHOD", "SPECTRAL", 3},
    {"MDDBSTYLE", "NORMAL", 1},   {"MDDBSTYLE", "SIMPLE", 2},
    // VARDEF=N divides by the count, VARDEF=DF by the degrees of freedom (count - 1); DF= and N=
    // are options of their own, so the words alone do not name VARDEF.
    {"VARDEF", "N", 1, false},    {"VARDEF", "DF", 2, false},
};

std::string upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "NONE, PREREPORT or POSTREPORT": the words an option takes, for the refusal.
std::string words_of(const std::string& option) {
    std::string list;
    int count = 0, total = 0;
    for (const OptionWord& w : kOptionWords) total += option == w.option;
    for (const OptionWord& w : kOptionWords) {
        if (option != w.option) continue;
        ++count;
        if (count > 1) list += count == total ? " or " : ", ";
        list += w.word;
    }
    return list;
}

// A whole number written as the value (CUBE=2).
bool whole_number(const std::string& text, int* value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = std::atoi(text.c_str());
    return true;
}

}  // namespace

bool is_option_word(const std::string& word) {
    const std::string given = upper(word);
    for (const OptionWord& w : kOptionWords)
        if (given == w.word && w.alone) return true;
    return false;
}

bool is_worded_option(const std::string& name) {
    const std::string key = upper(name);
    for (const OptionWord& w : kOptionWords)
        if (key == w.option) return true;
    return false;
}

int option_word_value(const std::string& name, const std::string& word, int* value) {
    const std::string key = upper(name);
    const std::string given = upper(word);
    if (whole_number(given, value)) return 0;
    for (const OptionWord& w : kOptionWords)
        if (key == w.option && given == w.word) {
            *value = w.value;
            return 0;
        }
    xpslog("%1zThe value \"%s\" of the option %s is not known: it takes %s.", word.c_str(), key.c_str(),
           words_of(key).c_str());
    return 1;
}

int option_of_word(const std::string& word, std::string* option, int* value) {
    const std::string given = upper(word);
    const OptionWord* found = nullptr;
    int matches = 0;
    for (const OptionWord& w : kOptionWords)
        if (given == w.word && w.alone) {
            found = &w;
            ++matches;
        }
    if (matches == 0) return -1;
    if (matches > 1) {
        std::string options;
        for (const OptionWord& w : kOptionWords)
            if (given == w.word && w.alone) options += std::string(options.empty() ? "" : " or ") + w.option + "=" + w.word;
        xpslog("%1zThe option word %s is ambiguous: write %s.", given.c_str(), options.c_str());
        return 1;
    }
    *option = found->option;
    *value = found->value;
    return 0;
}

}  // namespace zozu
