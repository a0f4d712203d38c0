// The model editor's text: a line-mode text editor holding the model source, with a current
// position, a modified mark and a browse flag, and its own small command set.
#pragma once
#include <string>
#include <vector>

class EditorText {
public:
    // Lines wider than this are cut when written.
    static constexpr size_t kLineWidth = 1024;

    const std::vector<std::string>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    int line_count() const { return static_cast<int>(lines_.size()); }

    // Writes lines at the current position (after the current line); the position moves to the
    // last line written. false in browse mode (nothing changes).
    bool write(const std::vector<std::string>& lines);
    // Replaces the whole text (a load): not a modification.
    void load(const std::vector<std::string>& lines);
    // Runs a text-editor command: CLEAR, LIST, DELETE n [m], TOP, BOTTOM. Any other word is
    // reported as unknown to the log. Commands that change the text are refused in browse mode.
    void command(const std::string& keyword, const std::vector<std::string>& operands);

    // Set by every change; the editor's loop reads and clears it.
    bool take_modified();
    void mark_saved() { modified_ = false; }
    void set_browse(bool browse) { browse_ = browse; }
    bool browse() const { return browse_; }

private:
    bool refuse_in_browse(const std::string& keyword) const;

    std::vector<std::string> lines_;
    size_t position_ = 0;      // lines before the insertion point
    bool modified_ = false;
    bool browse_ = false;
};
