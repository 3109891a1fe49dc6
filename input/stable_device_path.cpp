/*
 * Picks a lasting path for an event node in three steps: resolve the node to its canonical path,
 * collect the links that udev keeps with their resolved targets, and take the best-ranked link to
 * that node. The choice itself works on a plain table and touches no file system.
 */
#include "input/stable_device_path.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

const QString BY_ID = QStringLiteral("by-id");
const QString BY_PATH = QStringLiteral("by-path");

// Lower is more stable; nothing for a link outside by-id and by-path.
std::optional<int> stability_rank(const QString& link_path) {
    const QStringList parts = link_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The folder is the second to last part, so a bare name such as "event3" has none to judge.
    if (parts.size() < 2)
        return std::nullopt;
    const QString& folder = parts[parts.size() - 2];
    const bool is_mouse = parts.last().endsWith(QLatin1String("-event-mouse"));
    if (folder == BY_ID)
        return is_mouse ? 0 : 1;
    if (folder == BY_PATH)
        return is_mouse ? 2 : 3;
    return std::nullopt;
}

} // namespace

QString choose_stable_path(const QString& event_node, const QVector<DeviceLink>& links) {
    const DeviceLink* best = nullptr;
    int best_rank = 0;
    for (const DeviceLink& link : links) {
        // Plain text comparison: a node given through a link would match no target, hence the
        // canonical form on both sides.
        if (link.target != event_node)
            continue;
        const std::optional<int> rank = stability_rank(link.link_path);
        if (!rank)
            continue;
        // A by-id link without the mouse suffix (1) still beats a by-path link with it (2); equal
        // ranks fall back to the smaller path.
        if (!best || *rank < best_rank ||
            (*rank == best_rank && link.link_path < best->link_path)) {
            best = &link;
            best_rank = *rank;
        }
    }
    return best ? best->link_path : event_node;
}

QVector<DeviceLink> read_device_links(const QString& input_directory) {
    QVector<DeviceLink> links;
    for (const QString& folder : {BY_ID, BY_PATH}) {
        const QDir dir(QDir(input_directory).filePath(folder));
        // QDir::System is needed because Qt counts device nodes as system files and would
        // otherwise leave out links to them.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!entry.isSymLink())
                continue;
            // Empty when the link's target does not exist, which is how broken links drop out.
            const QString target = entry.canonicalFilePath();
            if (!target.isEmpty())
                links.push_back({entry.absoluteFilePath(), target});
        }
    }
    return links;
}

QString stable_device_path(const QString& event_node, const QString& input_directory) {
    const QString node = QFileInfo(event_node).canonicalFilePath();
    if (node.isEmpty())
        return event_node;
    const QString chosen = choose_stable_path(node, read_device_links(input_directory));
    // Without a usable link the caller gets back its own spelling of the path, not the resolved
    // one.
    return chosen == node ? event_node : chosen;
}
