// The push protocol: one pushed text is parsed, analysed and attached to the program at once.
// Groups (DO, SELECT), IF/ELSE pairing across pushes, METHOD/ENDMETHOD, BLOCK/ENDBLOCK and
// labels are tracked here; errors refuse the statement with its number and column.
#include <cstring>
#include <string>

#include "host/print.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/parser.h"
#include "runtime/compiler/session.h"
#include "runtime/parser/body_places.h"

using namespace qor::cmp;

namespace {

// Thrown by the attacher and the RUNMETHOD checks; push catches it and reports its message with
// pos as the statement's column, just as a syntax error is reported.
struct PushError {
    std::string message;
    int pos;
};

// A formatted 672 message without its severity prefix.
std::string strip_severity(const char* buf) {
    std::string s(buf);
    // rfind with position 0 only tests for the prefix at the start; the 7 characters are exactly
    // "ERROR: ", which push adds back itself where it reports.
    if (s.rfind("ERROR: ", 0) == 0) s.erase(0, 7);
    return s;
}

// Text of a 672 message whose only argument (if any) is a name.
std::string message_text(int number, const char* name = nullptr) {
    char buf[512];
    // The name goes as its length followed by its characters.
    if (name) xpmstr(buf, sizeof buf, 672, number, static_cast<int>(std::strlen(name)), name);
    else xpmstr(buf, sizeof buf, 672, number);
    return strip_severity(buf);
}

// One is made for each statement push attaches. All it changes (groups, pending IFs, the open
// method and block, labels) lives in the session, so nothing is lost between statements or pushes.
class Attacher {
public:
    explicit Attacher(cmp_session& s) : s_(s) {}

    // Places a statement; a statement of a method (METHOD and ENDMETHOD included) also joins
    // the method's source, from which its stored form is made.
    void attach(Stmt* st) {
        int before = s_.open_method;
        place(st);
        // METHOD opens the method during place and ENDMETHOD closes it, so the method open before
        // or, failing that, after placing is taken: both statements then join the method's source.
        int m = before >= 0 ? before : s_.open_method;
        if (m < 0) return;
        Method& method = s_.src.methods[m];
        // The index this statement takes in source, read before the push_back below.
        int at = static_cast<int>(method.source.size());
        if (st->kind == StmtKind::Block) method.blocks[st->block_type].first_stmt = at;
        // Only the block opened by BLOCK and not yet ended has first_stmt set and last_stmt unset,
        // because block() refuses a second BLOCK while one is open.
        if (st->kind == StmtKind::EndBlock && before >= 0) {
            for (Block& b : method.blocks)
                if (b.defined && b.first_stmt >= 0 && b.last_stmt < 0) b.last_stmt = at;
        }
        method.source.push_back(st->source);
    }

private:
    void place(Stmt* st) {
        switch (st->kind) {
            case StmtKind::Else: {
                // pending_ifs lists the IFs waiting for ELSE, innermost first. For IF a THEN IF b
                // THEN x; ELSE y; ELSE z; the list is [b, a]: y pairs with b, and [a] stays
                // pending so that z pairs with a.
                if (s_.pending_ifs.empty()) throw PushError{"ELSE does not follow an IF ... THEN statement", st->pos};
                Stmt* target = s_.pending_ifs.front();
                std::vector<Stmt*> rest(s_.pending_ifs.begin() + 1, s_.pending_ifs.end());
                // The ELSE statement itself joins no body: its statement hangs on the IF it pairs
                // with.
                target->else_stmt = st->then_stmt;
                labels(st);
                complete(st->then_stmt, rest);
                return;
            }
            case StmtKind::When:
            case StmtKind::Otherwise: {
                // Only the innermost open group counts, so a WHEN inside a DO nested in a SELECT
                // is refused.
                if (s_.groups.empty() || s_.groups.back().owner->kind != StmtKind::Select)
                    throw PushError{std::string(st->kind == StmtKind::When ? "WHEN" : "OTHERWISE") +
                                        " stands only inside a SELECT group",
                                    st->pos};
                Stmt* sel = s_.groups.back().owner;
                // An OTHERWISE is stored as a clause with no values, so an empty last clause means
                // OTHERWISE has already been seen.
                if (!sel->whens.empty() && sel->whens.back().values.empty())
                    throw PushError{"Nothing but END may follow OTHERWISE", st->pos};
                WhenClause w = st->kind == StmtKind::When ? st->whens[0] : WhenClause{{}, st->then_stmt};
                sel->whens.push_back(w);
                labels(st);
                // IFs ending the action may take an ELSE, and a DO or SELECT action opens its own
                // group.
                complete(w.action, {});
                return;
            }
            case StmtKind::End: {
                if (s_.groups.empty()) throw PushError{"END without an open DO or SELECT group", st->pos};
                // A copy, because the group is popped below.
                cmp_session::Group g = s_.groups.back();
                if (!st->labels.empty()) {   // 'lbl: end;' labels the end of the group's body
                    if (g.owner->kind == StmtKind::Select) throw PushError{"A label cannot stand on the END of a SELECT", st->pos};
                    labels(st);
                    // A statement holding only the labels, appended last so that they mark the end
                    // of the body.
                    Stmt* null = s_.src.nodes.stmt();
                    null->line = st->line;
                    null->labels = st->labels;
                    g.owner->body.push_back(null);
                }
                g.owner->closed = true;
                s_.groups.pop_back();
                // IFs whose THEN was this DO or SELECT may take an ELSE again now the group is
                // closed: IF a THEN DO; ... END; ELSE ... pairs with a.
                s_.pending_ifs = g.ifs_after_close;
                return;
            }
            case StmtKind::Method: return method(st);
            case StmtKind::EndMethod: return end_method(st);
            case StmtKind::Block: return block(st);
            case StmtKind::EndBlock: return end_block(st);
            default: break;
        }
        // Inside a SELECT, statements stand only as the actions of WHEN and OTHERWISE.
        if (!s_.groups.empty() && s_.groups.back().owner->kind == StmtKind::Select)
            throw PushError{"Only WHEN, OTHERWISE or END may follow SELECT", st->pos};
        labels(st);
        current().push_back(st);
        complete(st, {});
    }

    cmp_session& s_;

    // The innermost open group's body, else the open block's, else the open method's outside
    // blocks, else the top level.
    std::vector<Stmt*>& current() {
        if (!s_.groups.empty()) return s_.groups.back().owner->body;
        if (s_.open_method >= 0) {
            Method& m = s_.src.methods[s_.open_method];
            return s_.open_block >= 0 ? m.blocks[s_.open_block].body : m.body;
        }
        return s_.src.main;
    }

    // Every label is checked before any is recorded, so a refused statement records none. Labels
    // are program-wide: one used in any method clashes.
    void labels(Stmt* st) {
        for (const std::string& l : st->labels)
            if (s_.src.labels.count(l)) throw PushError{message_text(4003, l.c_str()), st->pos};
        for (const std::string& l : st->labels) s_.src.labels[l] = st->line;
    }

    // Any enclosing group counts, so LEAVE inside a plain DO nested in a loop is accepted.
    bool in_loop() const {
        for (const auto& g : s_.groups)
            if (g.loop) return true;
        return false;
    }

    // After a statement is placed: IFs it ends with wait for ELSE; a DO or SELECT opens a group.
    void complete(Stmt* st, const std::vector<Stmt*>& outer_ifs) {
        // The IFs this statement nests, innermost first, then the outer IFs passed in; leaf is the
        // statement at the end of the THEN chain.
        std::vector<Stmt*> chain;
        Stmt* leaf = st;
        while (leaf->kind == StmtKind::If) {
            chain.insert(chain.begin(), leaf);
            leaf = leaf->then_stmt;
        }
        chain.insert(chain.end(), outer_ifs.begin(), outer_ifs.end());
        if ((leaf->kind == StmtKind::Leave || leaf->kind == StmtKind::Continue) && !in_loop())
            throw PushError{"LEAVE and CONTINUE stand only inside an iterative, WHILE or UNTIL DO loop", leaf->pos};
        // The chain is kept with the group and restored at its END; until then no ELSE may pair
        // with those IFs.
        if (leaf->kind == StmtKind::Do || leaf->kind == StmtKind::DoIter || leaf->kind == StmtKind::DoWhile ||
            leaf->kind == StmtKind::DoUntil || leaf->kind == StmtKind::Select) {
            cmp_session::Group g;
            g.owner = leaf;
            g.ifs_after_close = chain;
            // Iterative, WHILE and UNTIL DO are loops; a plain DO and a SELECT are not.
            g.loop = leaf->kind != StmtKind::Do && leaf->kind != StmtKind::Select;
            s_.groups.push_back(g);
            s_.pending_ifs.clear();
            return;
        }
        // This replaces the pending list, so any statement that does not end in an IF leaves
        // nothing for a later ELSE.
        s_.pending_ifs = chain;
    }

    void top_level(Stmt* st, const char* what) {
        if (!s_.groups.empty()) throw PushError{std::string(what) + " cannot stand inside a DO or SELECT group", st->pos};
    }

    // A method only named so far, by RUNMETHOD or CALLSUBR, already has an index and is reused; a
    // second definition of a defined one is refused.
    void method(Stmt* st) {
        if (!s_.groups.empty()) throw PushError{message_text(1006), st->pos};
        if (s_.open_method >= 0)
            throw PushError{message_text(1005, s_.src.methods[s_.open_method].name.c_str()), st->pos};
        if (st->name.size() > 32) throw PushError{"Method name " + st->name + " is longer than 32 characters", st->pos};
        if (!st->items.empty() && st->items[0].text.size() > 40)
            throw PushError{"Method description is longer than 40 characters", st->pos};
        int idx = s_.src.method_index(st->name);
        if (idx >= 0 && s_.src.methods[idx].defined) throw PushError{message_text(1003, st->name.c_str()), st->pos};
        if (idx < 0) idx = s_.src.add_method(st->name);
        Method& m = s_.src.methods[idx];
        static const char kKinds[] = "NITPJVRSM";
        // The parser leaves the method kind's number (0 when unknown) in block_type, which indexes
        // these nine letters.
        m.kind = kKinds[st->block_type];
        m.description = st->items.empty() ? "" : st->items[0].text;
        m.first_line = st->line;
        labels(st);
        st->method = idx;
        // METHOD itself goes to the top-level statements; opening a method also clears the open
        // block and the pending IFs.
        s_.src.main.push_back(st);
        s_.open_method = idx;
        s_.open_block = -1;
        s_.pending_ifs.clear();
    }

    void end_method(Stmt* st) {
        top_level(st, "ENDMETHOD");
        if (s_.open_method < 0) throw PushError{message_text(4001), st->pos};
        Method& m = s_.src.methods[s_.open_method];
        if (s_.open_block >= 0)
            throw PushError{"ENDMETHOD while block " + std::string(block_type_name(s_.open_block)) +
                                " is still open: end it with ENDBLOCK first",
                            st->pos};
        // Block index 2 is MAIN in the order of block types: a method with blocks must define it
        // unless its kind is 'J'.
        if (m.has_blocks() && !m.blocks[2].defined && m.kind != 'J')
            throw PushError{message_text(2008, m.name.c_str()), st->pos};
        labels(st);
        Stmt* null = s_.src.nodes.stmt();   // labels on ENDMETHOD mark the method's end
        null->line = st->line;
        null->labels = st->labels;
        m.body.push_back(null);
        // Set only here, so a method never ended stays undefined.
        m.defined = true;
        s_.open_method = -1;
        s_.pending_ifs.clear();
    }

    void block(Stmt* st) {
        top_level(st, "BLOCK");
        if (s_.open_method < 0) throw PushError{message_text(2001), st->pos};
        Method& m = s_.src.methods[s_.open_method];
        if (s_.open_block >= 0) {
            char buf[256];
            xpmstr(buf, sizeof buf, 672, 2000, block_type_name(s_.open_block));
            throw PushError{strip_severity(buf), st->pos};
        }
        if (m.blocks[st->block_type].defined) {
            char buf[256];
            xpmstr(buf, sizeof buf, 672, 2003, block_type_name(st->block_type), static_cast<int>(m.name.size()),
                   m.name.c_str());
            throw PushError{strip_severity(buf), st->pos};
        }
        labels(st);
        m.blocks[st->block_type].defined = true;
        // The null statement carrying BLOCK's labels becomes the block body's first statement.
        m.blocks[st->block_type].body.clear();
        Stmt* null = s_.src.nodes.stmt();
        null->line = st->line;
        null->labels = st->labels;
        m.blocks[st->block_type].body.push_back(null);
        s_.open_block = st->block_type;
        s_.pending_ifs.clear();
    }

    void end_block(Stmt* st) {
        top_level(st, "ENDBLOCK");
        if (s_.open_method < 0 || s_.open_block < 0) throw PushError{message_text(2005), st->pos};
        labels(st);
        Stmt* null = s_.src.nodes.stmt();
        null->line = st->line;
        null->labels = st->labels;
        // The ENDBLOCK's labels go in a null statement closing the block body.
        s_.src.methods[s_.open_method].blocks[s_.open_block].body.push_back(null);
        s_.open_block = -1;
        s_.pending_ifs.clear();
    }
};

// Truncates to size - 1 characters and always terminates: size 4 with "HELLO" gives "HEL". A null
// buffer or size <= 0 is skipped.
void copy_out(char* buf, int size, const std::string& text) {
    if (!buf || size <= 0) return;
    int n = std::min<int>(size - 1, static_cast<int>(text.size()));
    std::memcpy(buf, text.data(), static_cast<size_t>(n));
    buf[n] = '\0';
}

// RUNMETHOD names a method: known now, or a forward reference settled at generate time.
void note_runmethod(cmp_session& s, Stmt* st) {
    int idx = s.src.method_index(st->name);
    if (idx < 0) idx = s.src.add_method(st->name);
    Method& m = s.src.methods[idx];
    // Only a method already defined can be checked for the block asked for; block_type -1 asks
    // none, and a forward reference is settled at generate time.
    if (m.defined && st->block_type >= 0 && !m.blocks[st->block_type].defined) {
        char buf[256];
        xpmstr(buf, sizeof buf, 672, 1020, static_cast<int>(m.name.size()), m.name.c_str(), block_type_name(st->block_type));
        throw PushError{strip_severity(buf), st->pos};
    }
    m.referenced = true;
    st->method = idx;
    // A method still undefined has its called lengths declared now.
    if (!m.defined) s.declare_called_lengths(std::string(m.name));
}

// CALL CALLSUBR with the method written as a literal names it as RUNMETHOD does, so that a
// method the source does not define is read from the method catalog as well.
void note_callsubr(cmp_session& s, const Stmt* st) {
    const Expr* call = st->call;
    // Only a CALL of the registered CALLSUBR whose first argument is quoted text is noted here.
    if (!call || !call->special || s.src.specials[call->function].name != "CALLSUBR") return;
    if (call->args.empty() || call->args[0]->kind != ExprKind::String) return;
    const std::string& text = call->args[0]->text;
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    if (a == std::string::npos) return;
    // Surrounding blanks are trimmed: "  pricer " names PRICER; all-blank text names nothing.
    std::string name = upper(text.substr(a, b - a + 1));
    int idx = s.src.method_index(name);
    if (idx < 0) idx = s.src.add_method(name);
    s.src.methods[idx].referenced = true;
    if (!s.src.methods[idx].defined) s.declare_called_lengths(name);
}

// Recurses through THEN statements and WHEN actions, so a nested RUNMETHOD or CALLSUBR is noted
// too.
void note_runmethods(cmp_session& s, Stmt* st) {
    if (!st) return;
    if (st->kind == StmtKind::RunMethod) note_runmethod(s, st);
    if (st->kind == StmtKind::Call) note_callsubr(s, st);
    note_runmethods(s, st->then_stmt);
    for (WhenClause& w : st->whens) note_runmethods(s, w.action);
}

}  // namespace

int cmp_session::push(const char* text, int length, char* log, int log_size, char* err, int err_size) {
    // Both buffers are emptied first, so every return leaves them terminated.
    copy_out(log, log_size, "");
    copy_out(err, err_size, "");
    if (!text || length < 0) length = 0;
    std::string_view stmt(text ? text : "", static_cast<size_t>(length));
    if (generated || code) {
        copy_out(err, err_size, "ERROR: The program is already generated; start a new session.");
        return CMP_ERROR;
    }
    // The end marker counts only as the first non-blank text of the push.
    if (stmt.find(CMP_END_MARKER) != std::string_view::npos &&
        stmt.find_first_not_of(" \t\r\n") == stmt.find(CMP_END_MARKER)) {
        // Pending model source is pushed only when no method or group is open.
        if (!pending_model_source.empty() && open_method < 0 && groups.empty()) push_pending_models();
        load_called_methods();
        ended = true;
        std::string problem;
        // An open group is reported ahead of an open method.
        if (!groups.empty()) problem = message_text(4005);
        else if (open_method >= 0) problem = message_text(4002, src.methods[open_method].name.c_str());
        if (!problem.empty()) {
            ++errors;
            copy_out(err, err_size, "ERROR: " + problem);
            copy_out(log, log_size, "ERROR: " + problem);
            std::string text = "ERROR: " + problem;
            if (hooks.error) hooks.error(hooks.user, text.c_str(), line, nullptr);
            else xpslog("%s", text.c_str());
        }
        // COMPLETE needs no error in the whole session, not only in this push.
        return errors == 0 ? CMP_COMPLETE : CMP_INCOMPLETE;
    }
    // Each push takes one statement number, however many statements its text holds.
    ++line;
    refused_statement = 0;
    warnings.clear();
    conversions.clear();
    std::vector<Stmt*> stmts;
    SyntaxError se;
    std::string message;
    int pos = 0;
    std::string lowered;   // the text with front-end statements lowered (cmpstkw)
    bool ok = lower_claimed_statements(this, stmt, &lowered, &se.message, &se.pos) &&
              parse_statements(lowered, line, src.nodes, stmts, se);
    if (!ok) {
        message = se.message;
        pos = se.pos;
    } else {
        try {
            // Each statement is analysed, its method references noted, then attached; the first
            // failure stops the push, and statements of it attached before that one stay attached.
            for (Stmt* st : stmts) {
                if (!resolve(st, message, pos)) throw PushError{message, pos};
                note_runmethods(*this, st);
                Attacher(*this).attach(st);
            }
        } catch (const PushError& e) {
            ok = false;
            message = e.message;
            pos = e.pos;
        }
    }
    if (!ok) {
        ++errors;
        refused_statement = line;
        refused_message = message;
        refused_column = pos;
        char buf[1024];
        // A statement of a method body read from the program is named by its place in the
        // program file; one that came from elsewhere by its number in the method.
        int file_line = 0, file_column = 0;
        // The statement's position in the open method's body: with METHOD on 10 and this push on
        // 13, index 2.
        const int body_index = open_method >= 0 ? line - src.methods[static_cast<size_t>(open_method)].first_line - 1 : -1;
        const std::string_view owner =
            open_method >= 0 ? std::string_view(src.methods[static_cast<size_t>(open_method)].name) : std::string_view();
        // pos is a 1-based column, turned here into a 0-based offset (0 when none).
        if (qor::parser::find_body_place(owner, body_index, stmt, pos > 0 ? static_cast<size_t>(pos - 1) : 0, &file_line,
                                         &file_column))
            xpmstr(buf, sizeof buf, 672, 4012, static_cast<int>(message.size()), message.c_str(), file_line,
                   file_column, static_cast<int>(stmt.size()), stmt.data());
        else
            xpmstr(buf, sizeof buf, 672, 4000, static_cast<int>(message.size()), message.c_str(), line, pos,
                   static_cast<int>(stmt.size()), stmt.data());
        copy_out(err, err_size, buf);
        copy_out(log, log_size, buf);
        if (hooks.error) hooks.error(hooks.user, buf, line, nullptr);
        else xpslog("%s", buf);
        return CMP_ERROR;
    }
    // conversion notes of an accepted statement go to the log
    std::string notes;
    // Warnings are joined by newlines, without a trailing one.
    for (const std::string& w : warnings) notes += (notes.empty() ? "" : "\n") + w;
    if (!notes.empty()) {
        if (log && log_size > 0) copy_out(log, log_size, notes);
        else xpslog("%s", notes.c_str());
    }
    warnings.clear();
    // OPEN_GROUP tells the caller a DO or SELECT is still waiting for its END.
    return groups.empty() ? CMP_ACCEPTED : CMP_OPEN_GROUP;
}
