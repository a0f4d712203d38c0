// Reads the name of the planted statement and nothing else.
int plant_stmt(RSKCON* con, statement_node* node) {
    return operand_text(node, kFieldName).length > 0 ? 0 : 1;
}
