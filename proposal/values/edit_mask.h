#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orcavix {

// An edit mask "pattern;save flag;blank character" over Windows-1252 text (one
// byte, one character). Pattern: "0" required digit, "9" optional digit, "#"
// optional digit or sign, "A"/"a" required/optional letter or digit, "L"/"l"
// letter, "C"/"c" any character, ">" upper-case, "<" lower-case, "<>" neither,
// "\" next character literal, "!" unfilled optional positions at the start of
// their stretch, "/" and ":" the date and time separators; anything else is a
// literal. A stretch is a maximal run of input positions between literals.
//
// Rules shared by every function: letters are ASCII; the case conversion in
// force applies to every character placed at a position (typed or fitted); a
// space or the blank character marks an unfilled position and is never taken as
// input, nor is a control character. An empty mask leaves every text unchanged.
class EditMask
{
public:
    // The empty mask.
    EditMask() = default;
    // Any text parses; "\;" is a literal ";", a save flag other than "0" (or none)
    // stores literals, and the blank character defaults to "_".
    static EditMask parse(std::string_view mask, char dateSeparator = '/',
                          char timeSeparator = ':');

    // Whether the mask has no positions at all, so that it masks nothing.
    bool isEmpty() const { return m_positions.empty(); }
    // Number of characters of the edit and display texts.
    int length() const { return static_cast<int>(m_positions.size()); }
    // Whether literals are stored together with the input characters.
    bool saveLiterals() const { return m_saveLiterals; }
    // Character an unfilled position shows while the value is being edited.
    char blank() const { return m_blank; }
    // Whether the pattern has "!".
    bool leadingBlanks() const { return m_leadingBlanks; }

    // Text shown outside editing for a stored value: fitted, unfilled positions as
    // spaces.
    std::string displayText(std::string_view stored) const;
    // Text shown while editing a stored value: fitted, unfilled positions blank.
    std::string editText(std::string_view stored) const;
    // Whether every required position of an edit text holds a valid character.
    bool isComplete(std::string_view editText) const;
    // Whether no input position of an edit text holds a valid character.
    bool isBlank(std::string_view editText) const;
    // An edit text after the "!" fitting done on leaving a box (the text itself,
    // with invalid characters blanked, for masks without "!"). The fitting
    // moves characters towards the end only, and only when that completes the
    // input; otherwise the text stays as typed.
    std::string fitInput(std::string_view editText) const;
    // Value to store for an edit text, fitted as fitInput() does: literals per
    // the save flag, unfilled positions as spaces, trailing spaces kept; an
    // empty text when every input position is blank.
    std::string storedValue(std::string_view editText) const;

private:
    friend class MaskEditor;

    enum class Kind : unsigned char { Literal, Digit, DigitOrSign, LetterOrDigit, Letter, Any };
    enum class LetterCase : unsigned char { Keep, Upper, Lower };
    struct Position
    {
        Kind kind;
        bool required;
        LetterCase letterCase;
        char literal;
    };

    // The input position a pattern character stands for; none for the others.
    static std::optional<Position> inputPosition(char c, LetterCase letterCase);
    void readPattern(std::string_view pattern, char dateSeparator, char timeSeparator);
    void findStretches();

    // Cells: one byte per position, a literal's character or the input character,
    // '\0' at an unfilled input position.
    bool isInput(int pos) const;
    // The character as placed at an input position (case converted), '\0' when
    // the position does not take it.
    char accept(int pos, char c) const;
    // First input position at or after pos, length() when none.
    int nextInput(int pos) const;
    // Last input position before pos, -1 when none.
    int previousInput(int pos) const;
    std::string emptyCells() const;
    std::string cellsOfEditText(std::string_view editText) const;
    std::string cellsOfStored(std::string_view stored) const;
    std::string walkStored(std::string_view stored) const;
    std::string fitCells(const std::string &cells) const;
    bool completeCells(const std::string &cells) const;
    // Places the characters of cells, in order, at the last filled[s] positions of
    // each stretch s; the cells unchanged when a character would not be valid.
    std::string arrange(const std::string &cells, const std::vector<int> &filled) const;
    std::string render(const std::string &cells, char unfilled) const;

    std::vector<Position> m_positions;
    std::vector<std::pair<int, int>> m_stretches; // [begin, end) of each stretch
    bool m_saveLiterals = true;
    bool m_leadingBlanks = false;
    char m_blank = '_';
};

// Keystroke model of a masked box in overwrite mode. The cursor only rests on
// input positions, or at length() past the last one. A box with an empty mask is
// a plain edit box: this model then refuses every key.
class MaskEditor
{
public:
    // Starts editing a stored value: its edit text, cursor on the first input
    // position.
    MaskEditor(EditMask mask, std::string_view storedValue);

    // The mask being edited with.
    const EditMask &mask() const { return m_mask; }
    // Edit text: literals, characters, the blank character at unfilled positions.
    const std::string &text() const { return m_text; }
    // Cursor position in text().
    int cursor() const { return m_cursor; }
    // Click: the cursor goes to the first input position at or after pos.
    void setCursor(int pos);
    // Arrow keys: previous or next input position, literals skipped.
    void cursorLeft();
    void cursorRight();
    // Selects [start, start + length); the cursor goes to its first input position.
    void setSelection(int start, int length);

    // Types a character; false when refused (nothing changes). With a selection,
    // an accepted character first blanks the selection.
    bool typeChar(char c);
    // Backspace: blanks the selection, or the input position before the cursor,
    // which moves there.
    void backspace();
    // Delete: blanks the selection or the position under the cursor, nothing
    // shifts.
    void deleteChar();

    // Whether an edit key was accepted since construction or revert().
    bool isModified() const { return m_modified; }
    // Esc: back to the stored value's edit text, unmodified.
    void revert();
    // Whether every required position of text() is filled.
    bool isComplete() const;
    // Leaving the box: applies the "!" fitting and tells whether the result can
    // be stored: complete, or blank (stored as an empty text). Only a modified
    // input is to be checked and stored.
    bool finish();
    // Value to store for text().
    std::string storedValue() const;

private:
    // Blanks the input positions of the selection; false when it has none.
    bool blankSelection();
    void clearSelection();

    EditMask m_mask;
    std::string m_original;
    std::string m_text;
    int m_cursor = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_modified = false;
};

} // namespace orcavix
