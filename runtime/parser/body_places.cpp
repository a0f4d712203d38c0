// The places of the statements of the bodies read by the statement parser (see body_places.h).
#include "runtime/parser/body_places.h"

#include <cctype>
#include <deque>
#include <mutex>

#include "runtime/parser/parser_internal.h"

namespace qor::parser {

namespace {

// The bodies of the latest steps; older ones are dropped, so a long session stays bounded.
constexpr size_t kBodiesKept = 4096;

std::mutex bodies_lock;
struct Body {
    std::string owner;
    std::vector<BodyStatement> statements;
};
std::deque<Body> bodies;

std::string_view without_end(std::string_view text) {
    while (!text.empty() && (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back()))))
        text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

}  // namespace

void remember_body(std::string owner, std::vector<BodyStatement> body) {
    std::lock_guard<std::mutex> hold(bodies_lock);
    bodies.push_back(Body{std::move(owner), std::move(body)});
    if (bodies.size() > kBodiesKept) bodies.pop_front();
}

bool find_body_place(std::string_view owner, int index, std::string_view text, size_t offset, int* line,
                     int* column) {
    if (index < 0) return false;
    std::string_view wanted = without_end(text);
    std::lock_guard<std::mutex> hold(bodies_lock);
    // The latest body first: a method defined again in a later step is the one compiled now.
    // Two methods may hold the same statement at the same place: the body of the method that
    // is compiled is taken first, any body holding the statement only when it has none.
    const BodyStatement* found = nullptr;
    for (int pass = owner.empty() ? 1 : 0; pass < 2 && found == nullptr; ++pass) {
        for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
            if (pass == 0 && !same_text(body->owner, owner)) continue;
            if (static_cast<size_t>(index) >= body->statements.size()) continue;
            const BodyStatement& statement = body->statements[static_cast<size_t>(index)];
            if (!same_text(statement.text, wanted)) continue;
            found = &statement;
            break;
        }
    }
    if (found != nullptr) {
        const BodyStatement& statement = *found;
        *line = statement.line;
        *column = statement.column;
        // The offset may fall on a later line of a statement written over several lines.
        for (size_t i = 0; i < offset && i < statement.text.size(); ++i) {
            if (statement.text[i] == '\n') {
                ++*line;
                *column = 1;
            } else {
                ++*column;
            }
        }
        return true;
    }
    return false;
}

bool find_owned_statement(std::string_view owner, int index, int* line, int* column) {
    if (index < 0 || owner.empty()) return false;
    std::lock_guard<std::mutex> hold(bodies_lock);
    for (auto body = bodies.rbegin(); body != bodies.rend(); ++body) {
        if (!same_text(body->owner, owner)) continue;
        if (static_cast<size_t>(index) >= body->statements.size()) return false;
        *line = body->statements[static_cast<size_t>(index)].line;
        *column = body->statements[static_cast<size_t>(index)].column;
        return true;
    }
    return false;
}

}  // namespace qor::parser
