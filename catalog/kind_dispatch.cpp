// Dispatch of the object frame by kind: each kind's list writer and reader (slots of this
// module's entry table, so a kind whose form is not built answers "not yet available") and the
// engine routine that frees its in-memory object (vector 381).
#include <type_traits>

#include "catalog/entry_table.h"
#include "catalog/object_frame.h"
#include "engine/tables/engine_table.h"
#include "host/print.h"

namespace {

// A kind's list writer and reader, each read from its slot of this module's table when called;
// the slot's type must be the writer's or reader's shape.
struct KindRoutines {
    int32_t kind;
    RSSWRITER (*writer)();
    RSSREADER (*reader)();
};

const KindRoutines kKindRoutines[] = {
    {9, rskctbl_routine<CatalogSlot::rssposg>, rskctbl_routine<CatalogSlot::rssposs>},
    {10, rskctbl_routine<CatalogSlot::rsswhrg>, rskctbl_routine<CatalogSlot::rsswhrs>},
    {13, rskctbl_routine<CatalogSlot::rssdatg>, rskctbl_routine<CatalogSlot::rssdats>},
    {17, rskctbl_routine<CatalogSlot::rssrepg>, rskctbl_routine<CatalogSlot::rssreps>},
    {18, rskctbl_routine<CatalogSlot::rsstgdg>, rskctbl_routine<CatalogSlot::rsstgds>},
    {21, rskctbl_routine<CatalogSlot::rsspmxg>, rskctbl_routine<CatalogSlot::rsspmxs>},
    {22, rskctbl_routine<CatalogSlot::rsscalg>, rskctbl_routine<CatalogSlot::rsscals>},
    {23, rskctbl_routine<CatalogSlot::rsstsgg>, rskctbl_routine<CatalogSlot::rsstsgs>},
    {24, rskctbl_routine<CatalogSlot::rsstrng>, rskctbl_routine<CatalogSlot::rsstrns>},
    {25, rskctbl_routine<CatalogSlot::rsswebg>, rskctbl_routine<CatalogSlot::rsswebs>},
    {26, rskctbl_routine<CatalogSlot::rsscptyg>, rskctbl_routine<CatalogSlot::rsscptys>},
    {27, rskctbl_routine<CatalogSlot::rssmitg>, rskctbl_routine<CatalogSlot::rssmits>},
    {30, rskctbl_routine<CatalogSlot::rssprjg>, rskctbl_routine<CatalogSlot::rssprjs>},
    {34, rskctbl_routine<CatalogSlot::rssanlg>, rskctbl_routine<CatalogSlot::rssanls>},
    {35, rskctbl_routine<CatalogSlot::rssccsg>, rskctbl_routine<CatalogSlot::rssccss>},
    {36, rskctbl_routine<CatalogSlot::rssprsg>, rskctbl_routine<CatalogSlot::rssprss>},
    {37, rskctbl_routine<CatalogSlot::rsstdfg>, rskctbl_routine<CatalogSlot::rsstdfs>},
    {38, rskctbl_routine<CatalogSlot::rssidsg>, rskctbl_routine<CatalogSlot::rssidss>},
    {39, rskctbl_routine<CatalogSlot::rssoutg>, rskctbl_routine<CatalogSlot::rssouts>},
};

const KindRoutines* routines_of(int32_t kind) {
    for (const KindRoutines& row : kKindRoutines)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The second argument's type of a free routine, whatever the engine declares it to be.
template <typename Fn>
struct ObjectArgument;
template <typename R, typename Object>
struct ObjectArgument<R (*)(RSKCON*, Object*)> {
    using type = Object;
};

// Calls a free routine of the engine. A slot whose routine the engine has not built has the
// one-argument type of a placeholder, which reports itself and fails.
template <EngineSlot S>
int free_through(RSKCON* con, void* object) {
    auto routine = engine_routine<S>();
    if (routine == nullptr) return 1;
    using Fn = engine_slot_t<S>;
    if constexpr (std::is_invocable_v<Fn, RSKCON*>) {
        (void)object;
        return routine(con);
    } else {
        return routine(con, static_cast<typename ObjectArgument<Fn>::type*>(object));
    }
}

}  // namespace

RSSWRITER rss_writer_of(int32_t kind) {
    const KindRoutines* row = routines_of(kind);
    return row ? row->writer() : nullptr;
}

RSSREADER rss_reader_of(int32_t kind) {
    const KindRoutines* row = routines_of(kind);
    return row ? row->reader() : nullptr;
}

int rss_free_object(RSKCON* con, int32_t kind, void* object) {
    switch (kind) {
    case 9: return free_through<EngineSlot::rskposf>(con, object);
    case 10: return free_through<EngineSlot::rskwhrf>(con, object);
    case 13: return free_through<EngineSlot::rskdatf>(con, object);
    case 17: return free_through<EngineSlot::rskrepf>(con, object);
    case 18: return free_through<EngineSlot::rsktgdf>(con, object);
    case 21: return free_through<EngineSlot::rskpmxf>(con, object);
    case 22: return free_through<EngineSlot::rskcalf>(con, object);
    case 23: return free_through<EngineSlot::rsktsgf>(con, object);
    case 24: return free_through<EngineSlot::rsktrnf>(con, object);
    case 25: return free_through<EngineSlot::rskwebf>(con, object);
    case 26:
    case 27: return 0;   // the control structure's own container: nothing to free here
    case 30: return free_through<EngineSlot::rskprjf>(con, object);
    case 34: return free_through<EngineSlot::rskanlf>(con, object);
    case 35: return free_through<EngineSlot::rskccsf>(con, object);
    case 36: return free_through<EngineSlot::rskprsf>(con, object);
    case 37: return free_through<EngineSlot::rsktdff>(con, object);
    case 38: return free_through<EngineSlot::rskidsf>(con, object);
    case 39: return free_through<EngineSlot::rskoutf>(con, object);
    default: xpmlog(598, 3100, kind); return 1;
    }
}
