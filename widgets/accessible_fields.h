#pragma once

// What screen readers are told of some controls beyond what Qt tells them.
namespace accessiblefields {

// A read-only box says it is read-only and no longer also editable (Qt
// reports both for a read-only QLineEdit, and screen readers then announce
// an editable field). Idempotent; every window calls it.
void install();

} // namespace accessiblefields
