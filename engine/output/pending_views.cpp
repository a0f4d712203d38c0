// Generated views kept until the run's members are closed, then submitted: the STATES, ALLPRICE
// and ALLCASHFLOW views of a run are defined before their first row is written.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/files/names.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

namespace {

// Frees the view's text and zeroes the whole entry, so a slot that rskgds_defer_view reuses starts
// clear.
void release(RSKGDSPENDING* view) {
    rskgds_text_free(&view->text);
    std::memset(static_cast<void*>(view), 0, sizeof *view);
}

}  // namespace

// Queues a view until rskgds_submit_views and consumes the text either way. If the text's building
// already failed or all kRskGdsPendingViews slots are taken, it frees the text and returns 1;
// otherwise it moves the text into the slot and returns 0.
int rskgds_defer_view(RSKCON* con, RSKOUTOBJ* object, int result_kind, RSKGDSTEXT* text, const char* stem,
                      int stem_length, const char* const* suffixes) {
    RSKGDSRUN& gds = con->run_block->gds;
    if (text->failed || gds.pending_count >= kRskGdsPendingViews) {
        if (!text->failed) xebug("rskgds: more than %i generated views in one run.", kRskGdsPendingViews);
        rskgds_text_free(text);
        return 1;
    }
    RSKGDSPENDING& view = gds.pending[gds.pending_count++];
    std::memset(static_cast<void*>(&view), 0, sizeof view);
    view.text = *text;
    view.object = object;
    view.result_kind = result_kind;
    int n = 0;
    // Copies the object's libref up to its first blank or NUL, at most 8 characters. If the copy
    // is empty, the view counts as absent when it is submitted.
    for (; n < 8 && object->libref[n] != ' ' && object->libref[n] != '\0'; ++n) view.libref[n] = object->libref[n];
    // Each member name is the stem followed by one suffix. The list ends at its nullptr, and at
    // most kRskGdsViewMembers names are made.
    for (int i = 0; suffixes[i] != nullptr && i < kRskGdsViewMembers; ++i) {
        std::snprintf(view.members[i], sizeof view.members[i], "%.*s%s", stem_length, stem, suffixes[i]);
        ++view.member_count;
    }
    // The text now belongs to the run.
    std::memset(text, 0, sizeof *text);
    return 0;
}

int rskgds_submit_views(RSKCON* con) {
    if (con->run_block == nullptr) return 0;
    RSKGDSRUN& gds = con->run_block->gds;
    int rc = 0;
    // A view is submitted only when every one of its members exists as a DATA member of its
    // libref. rc keeps the highest submission code.
    for (int32_t i = 0; i < gds.pending_count; ++i) {
        RSKGDSPENDING& view = gds.pending[i];
        bool present = view.libref[0] != '\0';
        for (int32_t m = 0; m < view.member_count && present; ++m)
            present = zdfxst(view.libref, view.members[m], static_cast<int>(std::strlen(view.members[m])), "DATA") == 0;
        if (present) {
            rc = std::max(rc, rskgds_submit(con, &view.text));
        } else {
            // Without its members the view cannot be made: it leaves the object's list.
            for (RSKOUTFILE* file = view.object != nullptr ? view.object->files_head : nullptr; file != nullptr; file = file->next) {
                // Only the first data file of the view's result kind leaves the list. The loop
                // stops there, so file->next is not read after the removal.
                if (file->file_kind != RSKOUTFILE_DATA || file->result_kind != view.result_kind) continue;
                rskout_remove_file(con, view.object, file);
                break;
            }
        }
        release(&view);
    }
    // Every slot was released above, so the queue can fill again from its first slot.
    gds.pending_count = 0;
    return rc;
}
