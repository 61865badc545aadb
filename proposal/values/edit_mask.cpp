/*
 * Implements edit masks: a pattern of input and literal positions that guides typing and converts
 * between a stored value and the text in the editor. Parsing splits the mask into the pattern, a
 * save-literals flag and a blank character, turns the pattern into positions, and groups
 * consecutive input positions into stretches. Every conversion passes through a cells string as
 * long as the mask, in which a literal position holds its literal and an unfilled input holds
 * '\0'. Cells are built from edit text or stored text, fitted when the mask has "!", and rendered
 * with a chosen blank. MaskEditor keeps the edit text, cursor and selection, changes them through
 * the mask's accept and navigation methods, and on finish fits the text and reports whether it may
 * be stored.
 */
#include "proposal/values/edit_mask.h"

#include <algorithm>
#include <optional>

namespace orcavix {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only ASCII letters count; accented letters do not.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits off the next ";"-separated part; a "\" keeps the character after it
// (";" included) inside the part.
std::string_view nextPart(std::string_view &rest)
{
    // A "\" steps over the next character, so an escaped ";" stays in the part, and the escape
    // itself is kept for readPattern; a "\" at the very end steps past the text, hence the clamp
    // below.
    std::size_t i = 0;
    while (i < rest.size() && rest[i] != ';')
        i += rest[i] == '\\' ? 2 : 1;
    i = std::min(i, rest.size());
    std::string_view part = rest.substr(0, i);
    // Without a ";" the rest becomes empty, so any missing parts read as empty.
    rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
    return part;
}

} // namespace

EditMask EditMask::parse(std::string_view mask, char dateSeparator, char timeSeparator)
{
    EditMask result;
    std::string_view rest = mask;
    const std::string_view pattern = nextPart(rest);
    const std::string_view saveFlag = nextPart(rest);
    const std::string_view blank = nextPart(rest);
    // Literals are saved unless the second part starts with "0"; an empty or absent part saves
    // them.
    result.m_saveLiterals = saveFlag.empty() || saveFlag.front() != '0';
    // Only the first character of the third part is used; without it, m_blank keeps its initial
    // value.
    if (!blank.empty())
        result.m_blank = blank.front();
    // findStretches reads m_positions, so it must run after readPattern.
    result.readPattern(pattern, dateSeparator, timeSeparator);
    result.findStretches();
    return result;
}

// "0", "A", "L" and "C" are required positions, "9", "a", "l", "c" and "#" optional ones. Any
// other character gives nothing and is treated by readPattern as a literal or a directive.
std::optional<EditMask::Position> EditMask::inputPosition(char c, LetterCase letterCase)
{
    switch (c) {
    case '0':
    case '9':
        return Position{Kind::Digit, c == '0', letterCase, '\0'};
    case '#':
        return Position{Kind::DigitOrSign, false, letterCase, '\0'};
    case 'A':
    case 'a':
        return Position{Kind::LetterOrDigit, c == 'A', letterCase, '\0'};
    case 'L':
    case 'l':
        return Position{Kind::Letter, c == 'L', letterCase, '\0'};
    case 'C':
    case 'c':
        return Position{Kind::Any, c == 'C', letterCase, '\0'};
    default:
        return std::nullopt;
    }
}

void EditMask::readPattern(std::string_view pattern, char dateSeparator, char timeSeparator)
{
    // A case directive holds for every input position after it until the next directive; it is
    // copied into each position, not looked up later.
    LetterCase letterCase = LetterCase::Keep;
    auto literal = [&](char c) {
        m_positions.push_back({Kind::Literal, false, LetterCase::Keep, c});
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Input characters are checked first, so "\", "!", ">" and the rest are never inputs, and
        // an escaped input character becomes a literal.
        if (const std::optional<Position> input = inputPosition(c, letterCase)) {
            m_positions.push_back(*input);
            continue;
        }
        switch (c) {
        case '\\':
            // A lone "\" at the end escapes nothing and is dropped.
            if (++i < pattern.size())
                literal(pattern[i]);
            break;
        case '!':
            // "!" may stand anywhere in the pattern and takes no position.
            m_leadingBlanks = true;
            break;
        case '>':
            letterCase = LetterCase::Upper;
            break;
        case '<':
            // "<>" turns case conversion off, while a lone "<" switches to lower case.
            if (i + 1 < pattern.size() && pattern[i + 1] == '>') {
                letterCase = LetterCase::Keep;
                ++i;
            } else {
                letterCase = LetterCase::Lower;
            }
            break;
        // The date and time separators are the ones passed in, not the pattern's characters; an
        // escaped "/" stays a "/".
        case '/':
            literal(dateSeparator);
            break;
        case ':':
            literal(timeSeparator);
            break;
        default:
            literal(c);
        }
    }
}

// Each maximal run of input positions becomes a half-open [begin, end) stretch: "(000)000-0000"
// gives 1-4, 5-8 and 9-13.
void EditMask::findStretches()
{
    for (int pos = 0; pos < length();) {
        if (!isInput(pos)) {
            ++pos;
            continue;
        }
        int end = pos;
        while (end < length() && isInput(end))
            ++end;
        m_stretches.emplace_back(pos, end);
        pos = end;
    }
}

bool EditMask::isInput(int pos) const
{
    // pos must lie in 0..length()-1; it is not checked.
    return m_positions[pos].kind != Kind::Literal;
}

// Returns the character as the position stores it, or '\0' when it is rejected; callers treat '\0'
// as an unfilled cell.
char EditMask::accept(int pos, char c) const
{
    const Position &position = m_positions[pos];
    // Space and the blank character would read back as an unfilled position,
    // before the case conversion as after it.
    if (position.kind == Kind::Literal || c == m_blank)
        return '\0';
    // Only ASCII letters are converted.
    if (position.letterCase == LetterCase::Upper && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    else if (position.letterCase == LetterCase::Lower && c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    const auto byte = static_cast<unsigned char>(c);
    // The check is repeated after conversion because converting can produce the blank: with blank
    // "X", a typed "x" at a ">" position is refused. Control characters are refused too.
    if (c == ' ' || c == m_blank || byte < 0x20 || byte == 0x7f)
        return '\0';
    bool valid = false;
    switch (position.kind) {
    case Kind::Digit:
        valid = isDigit(c);
        break;
    case Kind::DigitOrSign:
        valid = isDigit(c) || c == '+' || c == '-';
        break;
    case Kind::LetterOrDigit:
        valid = isDigit(c) || isLetter(c);
        break;
    case Kind::Letter:
        valid = isLetter(c);
        break;
    case Kind::Any:
        valid = true;
        break;
    case Kind::Literal:
        break;
    }
    return valid ? c : '\0';
}

// Returns the first input position at or after pos, or length() when none remains; a negative pos
// starts at 0.
int EditMask::nextInput(int pos) const
{
    pos = std::max(pos, 0);
    while (pos < length() && !isInput(pos))
        ++pos;
    return std::min(pos, length());
}

// Searches strictly before pos; -1 means there is no input position there.
int EditMask::previousInput(int pos) const
{
    pos = std::min(pos, length()) - 1;
    while (pos >= 0 && !isInput(pos))
        --pos;
    return pos;
}

// Literal positions get their character; input positions hold the '\0' set by inputPosition, so
// every input starts unfilled.
std::string EditMask::emptyCells() const
{
    std::string cells(m_positions.size(), '\0');
    for (int pos = 0; pos < length(); ++pos)
        cells[pos] = m_positions[pos].literal;
    return cells;
}

// Text past the mask is ignored, missing text leaves positions unfilled, and a character an input
// rejects, the blank included, leaves it unfilled; literals always come from the mask.
std::string EditMask::cellsOfEditText(std::string_view editText) const
{
    std::string cells = emptyCells();
    const int size = std::min(length(), static_cast<int>(editText.size()));
    for (int pos = 0; pos < size; ++pos) {
        if (isInput(pos))
            cells[pos] = accept(pos, editText[pos]);
    }
    return cells;
}

// Three readings are tried in order: the exact stored form with literals, the exact form without
// them, and otherwise walkStored, which copes with other layouts.
std::string EditMask::cellsOfStored(std::string_view stored) const
{
    // A value already in the stored form is taken position by position: its
    // spaces are its unfilled positions, wherever they are.
    if (m_saveLiterals && static_cast<int>(stored.size()) == length()) {
        bool literalsMatch = true;
        for (int pos = 0; pos < length() && literalsMatch; ++pos)
            literalsMatch = isInput(pos) || stored[pos] == m_positions[pos].literal;
        if (literalsMatch)
            return cellsOfEditText(stored);
    }
    if (!m_saveLiterals) {
        // Without saved literals, a value with exactly one character per input position fills the
        // inputs in order; rejected characters, spaces among them, stay unfilled.
        std::string cells = emptyCells();
        int inputs = 0;
        for (int pos = 0; pos < length(); ++pos)
            inputs += isInput(pos) ? 1 : 0;
        if (static_cast<int>(stored.size()) == inputs) {
            std::size_t next = 0;
            for (int pos = 0; pos < length(); ++pos) {
                if (isInput(pos))
                    cells[pos] = accept(pos, stored[next++]);
            }
            return cells;
        }
    }

    std::string cells = walkStored(stored);
    // With "!", each stretch's characters are pushed to its right end, and each stretch keeps its
    // own count, so a shorter value shows right-aligned.
    if (m_leadingBlanks) {
        std::vector<int> filled;
        for (const auto &[begin, end] : m_stretches)
            filled.push_back(static_cast<int>(std::count_if(
                cells.begin() + begin, cells.begin() + end, [](char c) { return c != '\0'; })));
        cells = arrange(cells, filled);
    }
    return cells;
}

// Reads a value of any layout against the mask, left to right, with next as the read index. A mask
// literal consumes the same character from the value when that character is next, and is otherwise
// passed over.
std::string EditMask::walkStored(std::string_view stored) const
{
    std::string cells = emptyCells();
    std::size_t next = 0;
    int pos = 0;
    while (pos < length()) {
        if (!isInput(pos)) {
            if (next < stored.size() && stored[next] == m_positions[pos].literal)
                ++next;
            ++pos;
            continue;
        }
        int end = pos;
        while (end < length() && isInput(end))
            ++end;
        // The literal that ends this stretch, if any, marks where the value's own stretch should
        // end.
        const bool hasLiteral = end < length();
        const char literal = hasLiteral ? m_positions[end].literal : '\0';

        // A character the position does not take is dropped and the next one tried
        // there: a space from another mask's "!" fitting does not push the rest of
        // the value out of alignment.
        int filled = pos;
        // With mask "(000)000-0000", the value "(12)3456-7890" reads as "(12 )345-7890": the first
        // stretch stops at ")" with one position unfilled, and the surplus "6" of the second
        // stretch is skipped by the step below.
        while (filled < end && next < stored.size()) {
            if (hasLiteral && stored[next] == literal)
                break;
            const char c = accept(filled, stored[next++]);
            if (c != '\0')
                cells[filled++] = c;
        }
        // A longer stretch in the value loses its surplus up to the literal that
        // ends it here (past the last stretch nothing is read anyway). A value
        // without that literal further on is taken as unpunctuated: its characters
        // flow on into the next stretch.
        if (filled == end && hasLiteral && next < stored.size() && stored[next] != literal) {
            const std::size_t found = stored.find(literal, next);
            if (found != std::string_view::npos)
                next = found;
        }
        pos = end;
    }
    return cells;
}

// Only masks with "!" are fitted; the others keep their cells as typed.
std::string EditMask::fitCells(const std::string &cells) const
{
    if (!m_leadingBlanks)
        return cells;
    // Counts over input positions only: characters present and positions unfilled, which together
    // equal the number of input positions.
    int characters = 0;
    int unfilled = 0;
    for (const auto &[begin, end] : m_stretches) {
        for (int pos = begin; pos < end; ++pos)
            (cells[pos] != '\0' ? characters : unfilled) += 1;
    }
    // From the right, optional positions take the unfilled ones first, so that a
    // required position stays unfilled only when characters run out.
    std::vector<int> filled(m_stretches.size(), 0);
    // filled[s] becomes the number of characters stretch s gets. With "!999-000", "12" typed in
    // the first stretch and "34" in the second, the three required positions take three characters
    // and the optional ones absorb both unfilled cells except the first one, which takes the last
    // character: filled is {1, 3} and the text becomes "  1-234".
    for (std::size_t s = m_stretches.size(); s-- > 0;) {
        for (int pos = m_stretches[s].second - 1; pos >= m_stretches[s].first; --pos) {
            if (!m_positions[pos].required && unfilled > 0) {
                --unfilled;
            } else if (characters > 0) {
                --characters;
                ++filled[s];
            } else {
                --unfilled;
            }
        }
    }
    // Characters only move towards the end: one typed into a later stretch
    // (the number) never fills an earlier one (the area code).
    int typed = 0;
    int placed = 0;
    // A fitting is rejected if it would move any character into an earlier stretch, that is, if
    // the characters placed in the first stretches ever outnumber those typed there.
    for (std::size_t s = 0; s < m_stretches.size(); ++s) {
        const auto [begin, end] = m_stretches[s];
        typed += static_cast<int>(std::count_if(cells.begin() + begin, cells.begin() + end,
                                                [](char c) { return c != '\0'; }));
        placed += filled[s];
        if (placed > typed)
            return cells;
    }
    // An input the fitting cannot complete stays as typed, for the user to mend.
    const std::string fitted = arrange(cells, filled);
    // arrange may also return the cells unchanged, and a fitting that leaves a required position
    // empty is discarded.
    return completeCells(fitted) ? fitted : cells;
}

// Complete when every required input holds a character; optional inputs may stay unfilled.
bool EditMask::completeCells(const std::string &cells) const
{
    for (int pos = 0; pos < length(); ++pos) {
        if (isInput(pos) && m_positions[pos].required && cells[pos] == '\0')
            return false;
    }
    return true;
}

// Collects the characters of all stretches in order and refills each stretch right-aligned with
// filled[s] of them, each re-checked by accept. The counts in filled must add up to no more than
// the characters found.
std::string EditMask::arrange(const std::string &cells, const std::vector<int> &filled) const
{
    std::string characters;
    for (const auto &[begin, end] : m_stretches) {
        for (int pos = begin; pos < end; ++pos) {
            if (cells[pos] != '\0')
                characters += cells[pos];
        }
    }
    std::string result = emptyCells();
    std::size_t next = 0;
    for (std::size_t s = 0; s < m_stretches.size(); ++s) {
        const auto [begin, end] = m_stretches[s];
        for (int pos = end - filled[s]; pos < end; ++pos) {
            result[pos] = accept(pos, characters[next++]);
            // Only masks mixing kinds could get here; such a text stays as it is.
            if (result[pos] == '\0')
                return cells;
        }
    }
    return result;
}

// Each unfilled input gets the given character; literal positions keep theirs.
std::string EditMask::render(const std::string &cells, char unfilled) const
{
    std::string text = cells;
    for (int pos = 0; pos < length(); ++pos) {
        if (isInput(pos) && text[pos] == '\0')
            text[pos] = unfilled;
    }
    return text;
}

// When isEmpty(), the value passes through untouched; otherwise unfilled inputs show as spaces.
std::string EditMask::displayText(std::string_view stored) const
{
    if (isEmpty())
        return std::string(stored);
    return render(cellsOfStored(stored), ' ');
}

// Like displayText, but unfilled inputs show the blank character, so they stay distinguishable
// from typed spaces.
std::string EditMask::editText(std::string_view stored) const
{
    if (isEmpty())
        return std::string(stored);
    return render(cellsOfStored(stored), m_blank);
}

bool EditMask::isComplete(std::string_view editText) const
{
    return completeCells(cellsOfEditText(editText));
}

// Blank when no input position takes a character from the text; literals do not count.
bool EditMask::isBlank(std::string_view editText) const
{
    const std::string cells = cellsOfEditText(editText);
    for (int pos = 0; pos < length(); ++pos) {
        if (isInput(pos) && cells[pos] != '\0')
            return false;
    }
    return true;
}

// Returns the fitted text with the blank in unfilled positions; completeness is not checked here.
std::string EditMask::fitInput(std::string_view editText) const
{
    if (isEmpty())
        return std::string(editText);
    return render(fitCells(cellsOfEditText(editText)), m_blank);
}

// An edit text with nothing typed stores as an empty string rather than spaces and literals.
// Otherwise, unfilled inputs of the fitted cells become spaces, and without saved literals only
// the input positions are kept.
std::string EditMask::storedValue(std::string_view editText) const
{
    if (isEmpty())
        return std::string(editText);
    if (isBlank(editText))
        return {};
    const std::string text = render(fitCells(cellsOfEditText(editText)), ' ');
    if (m_saveLiterals)
        return text;
    std::string value;
    for (int pos = 0; pos < length(); ++pos) {
        if (isInput(pos))
            value += text[pos];
    }
    return value;
}

// m_original and m_cursor read m_mask, so m_mask must be declared before them in the class; the
// cursor starts on the first input position.
MaskEditor::MaskEditor(EditMask mask, std::string_view storedValue)
    : m_mask(std::move(mask)), m_original(m_mask.editText(storedValue)), m_text(m_original),
      m_cursor(m_mask.nextInput(0))
{
}

// The cursor only rests on an input position or at length().
void MaskEditor::setCursor(int pos)
{
    clearSelection();
    m_cursor = m_mask.nextInput(pos);
}

// At the first input, the cursor stays where it is.
void MaskEditor::cursorLeft()
{
    clearSelection();
    const int previous = m_mask.previousInput(m_cursor);
    if (previous >= 0)
        m_cursor = previous;
}

// From the last input, the cursor moves to length(), past all positions.
void MaskEditor::cursorRight()
{
    clearSelection();
    if (m_cursor < m_mask.length())
        m_cursor = m_mask.nextInput(m_cursor + 1);
}

// A negative length selects backwards from start. The cursor goes to the first input at or after
// the selection start, where a typed character will land.
void MaskEditor::setSelection(int start, int length)
{
    if (length < 0) {
        start += length;
        length = -length;
    }
    start = std::clamp(start, 0, m_mask.length());
    m_cursor = m_mask.nextInput(start);
    m_selectionStart = start;
    m_selectionEnd = std::clamp(start + length, start, m_mask.length());
}

// Returns false and changes nothing, selection included, when the character is neither accepted
// nor a literal it may stand for.
bool MaskEditor::typeChar(char c)
{
    const int pos = m_cursor;
    if (pos >= m_mask.length())
        return false;

    int target = -1; // where the cursor goes; the character is placed when accepted
    const char placed = m_mask.accept(pos, c);
    if (placed != '\0') {
        target = m_mask.nextInput(pos + 1);
    } else {
        // The literals just skipped by the cursor: typing one of them, as when a
        // whole formatted value is typed, is taken as already done.
        for (int before = pos - 1; before >= 0 && !m_mask.isInput(before); --before) {
            // In "(000)000-0000", with the cursor at 5 after "123" was typed, a typed ")" is taken
            // and the cursor stays.
            if (m_mask.m_positions[before].literal == c)
                target = pos;
        }
        // Otherwise, the literal that ends the current stretch jumps past it and leaves the rest
        // unfilled: in "(000)000-0000", "-" typed at position 6 moves the cursor to 9.
        if (target < 0) {
            int literal = pos + 1;
            while (literal < m_mask.length() && m_mask.isInput(literal))
                ++literal;
            if (literal < m_mask.length() && m_mask.m_positions[literal].literal == c)
                target = m_mask.nextInput(literal + 1);
        }
    }
    if (target < 0)
        return false;

    // The selection is blanked before the character is placed, so a character typed over a
    // selection survives at its start.
    blankSelection();
    clearSelection();
    if (placed != '\0')
        m_text[pos] = placed;
    m_cursor = target;
    m_modified = true;
    return true;
}

void MaskEditor::backspace()
{
    if (m_selectionEnd > m_selectionStart) {
        // Counts as a change only if the selection held an input position; the cursor does not
        // move.
        m_modified = blankSelection() || m_modified;
        clearSelection();
        return;
    }
    // Without a selection, the previous input is blanked and the cursor moves onto it; at the
    // first input nothing happens.
    const int previous = m_mask.previousInput(m_cursor);
    if (previous < 0)
        return;
    m_cursor = previous;
    m_text[previous] = m_mask.blank();
    m_modified = true;
}

void MaskEditor::deleteChar()
{
    if (m_selectionEnd > m_selectionStart) {
        m_modified = blankSelection() || m_modified;
        clearSelection();
        return;
    }
    if (m_cursor >= m_mask.length())
        return;
    // The position under the cursor is blanked and the cursor does not move; below length() the
    // cursor stands on an input position.
    m_text[m_cursor] = m_mask.blank();
    m_modified = true;
}

// Restores the text the stored value opened with, and the edit counts as unmodified again.
void MaskEditor::revert()
{
    m_text = m_original;
    m_cursor = m_mask.nextInput(0);
    clearSelection();
    m_modified = false;
}

bool MaskEditor::isComplete() const
{
    return m_mask.isComplete(m_text);
}

// Fits the text by the mask's "!" rules and accepts it when it is complete or entirely blank; a
// blank one is stored as an empty value.
bool MaskEditor::finish()
{
    m_text = m_mask.fitInput(m_text);
    m_cursor = std::min(m_cursor, m_mask.length());
    return isComplete() || m_mask.isBlank(m_text);
}

std::string MaskEditor::storedValue() const
{
    return m_mask.storedValue(m_text);
}

// Blanks the input positions of the selection and leaves literals alone; returns whether any input
// was blanked.
bool MaskEditor::blankSelection()
{
    bool any = false;
    for (int pos = m_selectionStart; pos < m_selectionEnd; ++pos) {
        if (m_mask.isInput(pos)) {
            m_text[pos] = m_mask.blank();
            any = true;
        }
    }
    return any;
}

void MaskEditor::clearSelection()
{
    m_selectionStart = m_selectionEnd = 0;
}

} // namespace orcavix
