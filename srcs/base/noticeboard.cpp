#include "srcs/base/noticeboard.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

QPointer<NoticeBoard> current;

// The box joins its notices with a blank line.
const QString Between = QStringLiteral("<br><br>");

} // namespace

NoticeBoard::NoticeBoard(QObject *parent)
    : QObject(parent)
{
    current = this;
}

NoticeBoard::~NoticeBoard() = default;

NoticeBoard *NoticeBoard::instance()
{
    return current;
}

NoticeBoard::Id NoticeBoard::add(const QString &markup, Subject subject)
{
    const QString before = text();
    const Id id = m_next++;
    m_entries.append({id, markup, subject});
    if (text() != before)
        emit textChanged();
    return id;
}

void NoticeBoard::showMarkup(const QString &markup)
{
    add(markup, Subject::None);
}

void NoticeBoard::showPlain(const QString &text)
{
    raise(text);
}

NoticeBoard::Id NoticeBoard::raise(const QString &text, Subject subject)
{
    // As the box shows plain text: escaped, its lines kept.
    return add(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")), subject);
}

NoticeBoard::Id NoticeBoard::raiseOnBoard(const QString &text, Subject subject)
{
    NoticeBoard *board = instance();
    return board ? board->raise(text, subject) : 0;
}

void NoticeBoard::removeIf(const std::function<bool(const Entry &)> &drop)
{
    const QString before = text();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), drop), m_entries.end());
    if (text() != before)
        emit textChanged();
}

void NoticeBoard::withdraw(Id id)
{
    removeIf([id](const Entry &entry) { return entry.id == id; });
}

void NoticeBoard::withdraw(Subject subject)
{
    if (subject == Subject::None)
        return;
    removeIf([subject](const Entry &entry) { return entry.subject == subject; });
}

void NoticeBoard::withdrawFromBoard(Id id)
{
    if (NoticeBoard *board = instance())
        board->withdraw(id);
}

void NoticeBoard::withdrawFromBoard(Subject subject)
{
    if (NoticeBoard *board = instance())
        board->withdraw(subject);
}

void NoticeBoard::withdrawFromBoard(QList<Id> &ids)
{
    for (Id id : qAsConst(ids))
        withdrawFromBoard(id);
    ids.clear();
}

void NoticeBoard::dismiss()
{
    removeIf([](const Entry &) { return true; });
}

QString NoticeBoard::text() const
{
    QStringList shown;
    for (const Entry &entry : m_entries) {
        if (!shown.contains(entry.markup))
            shown << entry.markup;
    }
    return shown.join(Between);
}
