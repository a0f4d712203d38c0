// The handler table of the planted statement.
const HandlerEntry kHandlers[] = {
    {"PLANT", "plant_stmt", &plant_stmt},
};
