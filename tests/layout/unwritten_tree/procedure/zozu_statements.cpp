// One statement whose second clause fills a field that its handler never names.
const qor_clause kPlantClauses[] = {
    {QOR_CLAUSE_POSITIONAL, QOR_VALUE_NAME, 0, 0, 1, nullptr, nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_TEXT, 0, 0, 7, "LOST", nullptr, nullptr, nullptr},
};
const qor_statement_schema kStatements[] = {
    {"PLANT", nullptr, 0, kPlantClauses, 2, 8},
};
