// The data set names of a model (DATA=, SDATA=, OUT=, OUTS=, each with an optional path)
// resolved to a library and member, through the environment's search paths when the model
// belongs to one.
#pragma once
#include <string>
#include <string_view>

struct RSKCON;

// A resolved data set: library (upper case, blank-padded), member name and member type.
struct model_dataset_ref {
    char libref[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::string member;
    char type[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// Resolves the data set name `name` ("member", "library.member" or "library.member.type"; no
// library means WORK, no type DATA). -1 not resolved; 0 it exists under the given name; with an
// environment (`con`), 1 found through `path` joined with the member, 2 found through the search
// paths by the member alone; for 1 and 2, `name` becomes "library.member". An input data set
// (`input`) must exist to be found; an output one resolves to the place it would be written.
int mdledat(RSKCON* con, bool input, std::string* name, std::string_view path, model_dataset_ref* out);
