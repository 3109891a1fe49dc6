#pragma once

// Runs a piece of a test as an unprivileged user (uid and gid 65534, "nobody") on a thread
// of its own, and brings back the text it produces. Root reads every file regardless of its
// mode; this is how a test sees the permission errors that users of the program meet.

#include <QString>
#include <functional>

class CaptureWorker;
class DetectWorker;

// The text `body` returned, or "not run: the thread could not become nobody" when it could not drop
// its rights. The body may start threads of its own: they run as nobody too.
QString run_as_other_user(const std::function<QString()>& body);

// Starts a mouse worker, waits for its end and returns its first error_signal text with
// "error " before it, or an empty text: for the body's thread, which has no event loop.
QString run_to_first_error(CaptureWorker& worker);
QString run_to_first_error(DetectWorker& worker);
