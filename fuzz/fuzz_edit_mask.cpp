// An edit mask, a stored value and a run of keystrokes, as a masked box
// gets them: the mask's texts and the editor must stay within the mask.
#include "fuzz/fuzz_support.h"

#include "proposal/values/edit_mask.h"

#include <cstdlib>

namespace {

// Only a non-empty mask is held to the length checks: both texts of any stored value span exactly
// mask.length(), and fitting the edit text keeps that length. An empty mask only has to produce
// its texts without crashing.
void checkTexts(const orcavix::EditMask &mask, std::string_view stored)
{
    const std::string display = mask.displayText(stored);
    const std::string edit = mask.editText(stored);
    if (mask.isEmpty())
        return;
    FUZZ_CHECK(display.size() == static_cast<size_t>(mask.length()));
    FUZZ_CHECK(edit.size() == static_cast<size_t>(mask.length()));
    const std::string fitted = mask.fitInput(edit);
    FUZZ_CHECK(fitted.size() == edit.size());
    (void)mask.isComplete(edit);
    (void)mask.isBlank(edit);
    // What is stored for the edit text shows the same edit text again.
    const std::string again = mask.storedValue(edit);
    // A first store-and-show round may normalise the text, but a second round must give the same
    // edit text back.
    FUZZ_CHECK(mask.editText(again) == mask.editText(mask.storedValue(mask.editText(again))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string_view pattern = in.textUntil('\n');
    const std::string_view stored = in.textUntil('\n');
    // A zero byte, which Input also hands out past the end of the data, picks the default
    // separators '/' and ':'.
    const char dateSeparator = static_cast<char>(in.byte());
    const char timeSeparator = static_cast<char>(in.byte());
    const orcavix::EditMask mask = orcavix::EditMask::parse(
        pattern, dateSeparator ? dateSeparator : '/', timeSeparator ? timeSeparator : ':');
    checkTexts(mask, stored);

    orcavix::MaskEditor editor(mask, stored);
    // The length is taken once, before any keystroke, so every action below is checked against the
    // mask's starting width.
    const size_t length = editor.text().size();
    while (!in.empty()) {
        const uint8_t key = in.byte();
        // Nine actions; key 13 gives 13 % 9 = 4, deleteChar, and keys 8, 17 and so on fall to
        // finish.
        switch (key % 9) {
        case 0:
            editor.typeChar(static_cast<char>(in.byte()));
            break;
        case 1:
            editor.cursorLeft();
            break;
        case 2:
            editor.cursorRight();
            break;
        case 3:
            editor.backspace();
            break;
        case 4:
            editor.deleteChar();
            break;
        case 5:
            // The int8_t cast turns bytes 128 to 255 into negative positions, so byte 200 asks for
            // cursor -56.
            editor.setCursor(static_cast<int8_t>(in.byte()));
            break;
        case 6: {
            const int start = static_cast<int8_t>(in.byte());
            editor.setSelection(start, static_cast<int8_t>(in.byte()));
            break;
        }
        case 7:
            editor.revert();
            break;
        default:
            editor.finish();
            break;
        }
        FUZZ_CHECK(editor.text().size() == length);
        FUZZ_CHECK(editor.cursor() >= 0 && editor.cursor() <= static_cast<int>(length));
    }
    // The value the editor stores after all keystrokes must pass the same text checks as the
    // input's stored value.
    checkTexts(mask, editor.storedValue());
    return 0;
}
