#include "gui_test_support.h"

#include "settings/config_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ScratchWorkingDirectory::ScratchWorkingDirectory()
    : previous_(QDir::currentPath()) {
    QDir::setCurrent(directory_.path());
}

// The destructor body runs before the members are destroyed, so the process has left the temporary
// directory by the time QTemporaryDir removes it.
ScratchWorkingDirectory::~ScratchWorkingDirectory() {
    QDir::setCurrent(previous_);
}

QByteArray ScratchWorkingDirectory::config_file() const {
    QFile file(directory_.filePath(QStringLiteral("config.ini")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // An existing but empty file must not look like a missing one.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

void ScratchWorkingDirectory::write_config_file(const QByteArray& bytes) const {
    QFile file(directory_.filePath(QStringLiteral("config.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Goes through format_settings, so expected bytes follow the program's own format instead of a
// copy kept in the tests.
QByteArray config_text(const QString& device_name, const QString& mouse_path,
                       const QVector<Rig>& rigs) {
    Settings settings{device_name, mouse_path};
    settings.rigs = rigs;
    return format_settings(settings);
}

// Rich text is rendered and stripped of its markup, so "<b>Fast</b>" reads as "Fast"; text that Qt
// would not take as rich comes back unchanged.
QString tooltip_as_read(const QString& tooltip) {
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

ModalBoxCatcher::ModalBoxCatcher(Inspector inspector)
    : inspector_(std::move(inspector)) {
    connect(&timer_, &QTimer::timeout, this, &ModalBoxCatcher::look);
    timer_.start(5);
}

// Called by the timer, which keeps firing inside the event loop of a box's exec(), so a box can be
// answered while the code that opened it is still blocked. A box left open is remembered by
// address, or it would be recorded again every 5 ms.
void ModalBoxCatcher::look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == left_open_)
        return;
    SeenBox seen;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.parent = box->parentWidget();
    seen.parent_visible = seen.parent && seen.parent->isVisible();
    seen.text_format = box->textFormat();
    // Everything is copied before the inspector or done() runs, because the box may be gone once
    // its exec() returns.
    boxes.append(seen);
    if (inspector_ && !inspector_(*box)) {
        left_open_ = box;
        return;
    }
    box->done(QMessageBox::Ok);
}

FakeCaptureThread::FakeCaptureThread(MountRequests& mount, FocusRequests& focus,
                                     const QString& path)
    : target_device_path(path)
    , mount_(mount)
    , focus_(focus)
    , thread_(QThread::create([this] { run(); })) {
    // A direct connection passes the signal on from the ending thread itself, without waiting for
    // this object's event loop. Once wait() returns, a receiver in the window's thread already has
    // the report queued.
    connect(thread_.get(), &QThread::finished, this, &CaptureWorker::finished,
            Qt::DirectConnection);
}

// The order matters: a held thread sits in run() until let_go(), so waiting first would block
// forever.
FakeCaptureThread::~FakeCaptureThread() {
    let_go();
    stop_thread();
    wait();
}

void FakeCaptureThread::start() {
    thread_->start();
}

// Must not be called from an action: the worker thread would wait for the end of its own loop.
void FakeCaptureThread::stop_thread() {
    stop_requested_ = true;
    // A thread that was never started will not set loop_ended_, so waiting for it would hang.
    if (!thread_->isRunning())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return loop_ended_; });
}

bool FakeCaptureThread::wait(unsigned long msecs) {
    return thread_->wait(msecs);
}

void FakeCaptureThread::set_button_actions(const ButtonActions& actions) {
    std::lock_guard<std::mutex> lock(mutex_);
    button_actions_ = actions;
}

ButtonActions FakeCaptureThread::button_actions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return button_actions_;
}

bool FakeCaptureThread::isRunning() const {
    return thread_->isRunning();
}

void FakeCaptureThread::perform(Action action) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(std::move(action));
}

void FakeCaptureThread::on_stop(Action action) {
    std::lock_guard<std::mutex> lock(mutex_);
    on_stop_ = std::move(action);
}

void FakeCaptureThread::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
}

void FakeCaptureThread::hold_the_mouse() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

void FakeCaptureThread::let_go() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

// The action's end() is noticed on the following turn, so the thread finishes after the stop
// request and the error signal, in that order.
void FakeCaptureThread::fail(const QString& message) {
    perform([message](FakeCaptureThread& worker, MountRequests& mount) {
        mount.stop();
        emit worker.error_signal(message);
        worker.end();
    });
}

// The end of the loop is announced before the hold, so stop_thread() can return while isRunning()
// is still true. Both waits share changed_, hence notify_all.
void FakeCaptureThread::run() {
    loop();
    std::unique_lock<std::mutex> lock(mutex_);
    loop_ended_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
}

void FakeCaptureThread::loop() {
    while (!stop_requested_) {
        QList<Action> actions;
        bool ending = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Actions and the ending flag are taken under one lock, so whatever was queued before
            // end() still runs. The calls come after the lock is released, since an action may
            // itself call perform() or end(), and the mutex is not recursive.
            actions.swap(pending_);
            ending = ending_;
        }
        for (const Action& action : actions)
            action(*this, mount_);
        // Ending this way skips the on_stop action, which belongs to a requested stop.
        if (ending)
            return;
        QThread::msleep(2);
    }
    Action last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last = on_stop_;
    }
    if (last)
        last(*this, mount_);
}

FakeDetectThread::FakeDetectThread(double timeout_sec)
    : timeout_sec(timeout_sec)
    , thread_(QThread::create([this] { run(); })) {}

FakeDetectThread::~FakeDetectThread() {
    request_stop();
    wait();
}

void FakeDetectThread::start() {
    thread_->start();
}

// Returns at once, unlike FakeCaptureThread::stop_thread(); call wait() to know that the thread
// has ended.
void FakeDetectThread::request_stop() {
    stop_requested_ = true;
}

bool FakeDetectThread::wait(unsigned long msecs) {
    return thread_->wait(msecs);
}

bool FakeDetectThread::isRunning() const {
    return thread_->isRunning();
}

void FakeDetectThread::answer(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
}

// An answer is given at most once, as the thread ends after it. A stop seen first ends the thread
// with no answer.
void FakeDetectThread::run() {
    while (!stop_requested_) {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer = answer_;
        }
        if (answer) {
            answer(*this);
            return;
        }
        QThread::msleep(2);
    }
}

// The lambdas keep a pointer to this object, so it must outlive every use of the factory. The
// last_ pointers do not own: they are valid only while the window keeps that worker.
WorkerFactory FakeWorkers::factory() {
    return {
        [this](MountRequests& mount, FocusRequests& focus, const QString& path) {
            auto worker = std::make_unique<FakeCaptureThread>(mount, focus, path);
            last_capture = worker.get();
            ++captures_created;
            return std::unique_ptr<CaptureWorker>(std::move(worker));
        },
        [this](double timeout_sec) {
            auto worker = std::make_unique<FakeDetectThread>(timeout_sec);
            last_detect = worker.get();
            ++detections_created;
            return std::unique_ptr<DetectWorker>(std::move(worker));
        },
    };
}

PlatformFacts quiet_facts() {
    return {true, true};
}

PlatformFacts no_mouse_readable(const QString& sys_class_input, const QString& input_directory) {
    PlatformFacts facts = quiet_facts();
    facts.mouse_readable = false;
    facts.sys_class_input = sys_class_input;
    facts.input_directory = input_directory;
    return facts;
}

QString summarize(const QByteArray& message) {
    // A client may send several elements on one connection, with no root around them.
    QXmlStreamReader xml("<stream>" + message + "</stream>");
    QStringList parts;
    // Steps into the added root; the loop then visits its children.
    xml.readNextStartElement();
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("getProperties")) {
            parts << QStringLiteral("getProperties")
                  << xml.attributes().value(QLatin1String("name")).toString();
            // Moves to the element's end tag; otherwise the loop would stop at a nested end tag or
            // take children for messages.
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("newSwitchVector")) {
            parts << xml.attributes().value(QLatin1String("name")).toString();
            while (xml.readNextStartElement()) {
                // The name is read first because readElementText() moves the reader past the start
                // tag and its attributes.
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                parts << name + QLatin1Char('=') + xml.readElementText().trimmed();
            }
        } else {
            parts << xml.name().toString();
            xml.skipCurrentElement();
        }
    }
    return parts.join(QLatin1Char(' '));
}

QStringList summarize(const QList<QByteArray>& messages) {
    QStringList summaries;
    for (const QByteArray& message : messages)
        summaries << summarize(message);
    return summaries;
}

// Looks at the first element of each message only; a message without one adds no entry.
QStringList devices_of(const QList<QByteArray>& messages) {
    QStringList devices;
    for (const QByteArray& message : messages) {
        QXmlStreamReader xml(message);
        if (xml.readNextStartElement())
            devices << xml.attributes().value(QLatin1String("device")).toString();
    }
    return devices;
}

// These must match the output of summarize() exactly, including the order of the switches.
const QString SLEW_RATE_QUERY = QStringLiteral("getProperties TELESCOPE_SLEW_RATE");
const QString STOP_NS = QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=Off MOTION_SOUTH=Off");
const QString STOP_WE = QStringLiteral("TELESCOPE_MOTION_WE MOTION_WEST=Off MOTION_EAST=Off");
const QString MOVE_WEST = QStringLiteral("TELESCOPE_MOTION_WE MOTION_WEST=On MOTION_EAST=Off");
const QString MOTION_QUERY =
    QStringLiteral("getProperties TELESCOPE_MOTION_NS getProperties TELESCOPE_MOTION_WE");

QByteArray three_rate_definition(const QString& device) {
    return "<defSwitchVector device=\"" + device.toUtf8() +
           "\" name=\"TELESCOPE_SLEW_RATE\" label=\"Slew Rate\" group=\"Motion Control\" "
           "state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\" timeout=\"0\">\n"
           "<defSwitch name=\"RATE_SLOW\" label=\"Slow\">Off</defSwitch>\n"
           "<defSwitch name=\"RATE_MEDIUM\" label=\"Medium\">On</defSwitch>\n"
           "<defSwitch name=\"RATE_FAST\" label=\"Fast\">Off</defSwitch>\n"
           "</defSwitchVector>\n";
}

// The port is left at zero, so the kernel picks a free one and getsockname() tells which. If a
// call fails, port_ stays 0.
RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Bound but never listening: the kernel refuses every connection to it.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0)
        close(fd_);
}

// Cuts at the first separator: "Mount: PARKED: unpark it first   Link: 23 ms" gives "Mount:
// PARKED: unpark it first". Without a separator the whole text comes back.
QString link_state_text(const QWidget& window) {
    return widget<QLabel>(window, "lbl_mount").text().section(QStringLiteral("   Link: "), 0, 0);
}
