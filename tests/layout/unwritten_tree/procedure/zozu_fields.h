// The planted statement's name field.
constexpr int kFieldName = 1;
