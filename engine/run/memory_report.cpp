// The memory report of a run: under NOTES (and without GENERIC) one note per category of the
// run's storage that holds anything, in kilobytes, then the total, on the log; on the print file
// the same figures as a report of its own: a heading naming the run and a table of two columns.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/run_storage.h"
#include "host/options.h"
#include "host/print.h"

namespace {

constexpr int kMessageOfCategory[RSKMEM_CATEGORIES] = {4101, 4102, 4103, 4104, 4111, 4105,
                                                       4110, 4106, 4107, 4108, 4109, 4120};
constexpr int kAggregationMessage = 4121;
constexpr int kTotalMessage = 4113;
constexpr int kSmallOffset = 50;   // the message for less than a kilobyte, without a count

// A message's text as the print file shows it: without the message number (--msgids) and the
// severity word the log gives it.
std::string without_severity(const char* text) {
    std::string line = text;
    const size_t number_end = line.find_first_not_of("0123456789/");
    if (number_end != std::string::npos && number_end > 0 && line[number_end] == ' ' &&
        line.find('/') < number_end)
        line.erase(0, number_end + 1);
    if (line.rfind("NOTE: ", 0) == 0) line.erase(0, 6);
    return line;
}

// The category and the amount of a report line ("    Instrument records: 4 K").
std::pair<std::string, std::string> row_of(int number, uint64_t bytes) {
    char text[256];
    if (bytes < 1024) xpmstr(text, sizeof text, 598, number + kSmallOffset);
    else xpmstr(text, sizeof text, 598, number, static_cast<long>((bytes + 511) / 1024));
    std::string line = without_severity(text);
    const size_t first = line.find_first_not_of(' ');
    const size_t colon = line.rfind(": ");
    if (first == std::string::npos || colon == std::string::npos || colon < first) return {line, ""};
    return {line.substr(first, colon - first), line.substr(colon + 2)};
}

void log_line(int number, uint64_t bytes) {
    if (bytes < 1024) xpmlog(598, number + kSmallOffset);
    else xpmlog(598, number, static_cast<long>((bytes + 511) / 1024));
}

}  // namespace

int rskmemp(RSKCON* con, int number, const char* name, int length) {
    const RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || con->generic) return 0;
    int notes = 0;
    if (xoptbgt("NOTES", &notes) != 0 || notes == 0) return 0;
    if (number != 4100 && number != 4112 && number != 4114) return 0;
    xpmlog(598, number, length, name);
    std::vector<std::pair<std::string, std::string>> rows;
    uint64_t total = 0;
    for (int c = 0; c < RSKMEM_CATEGORIES; ++c) {
        const uint64_t bytes = run->memory[c];
        if (bytes == 0) continue;
        total += bytes;
        int message = kMessageOfCategory[c];
        if (c == RSKMEM_RESULTS && run->aggregation_memory) message = kAggregationMessage;
        log_line(message, bytes);
        rows.push_back(row_of(message, bytes));
    }
    log_line(kTotalMessage, total);
    rows.push_back(row_of(kTotalMessage, total));

    char heading[512];
    xpmstr(heading, sizeof heading, 598, number, length, name);
    std::string title = without_severity(heading);
    if (!title.empty() && title.back() == ':') title.pop_back();
    size_t label_width = 0, amount_width = 0;
    for (const auto& [label, amount] : rows) {
        label_width = std::max(label_width, label.size());
        amount_width = std::max(amount_width, amount.size());
    }
    const int previous = xpselec(0, -2);
    xpskip(1);
    xpsout("%s", title.c_str());
    xpskip(1);
    for (const auto& [label, amount] : rows) {
        // the categories left-aligned, the amounts right-aligned
        std::string line = "    " + label + std::string(label_width - label.size() + 2, ' ') +
                           std::string(amount_width - amount.size(), ' ') + amount;
        xpsout("%s", line.c_str());
    }
    xpoflsh();
    xpselec(0, previous);
    return 0;
}
