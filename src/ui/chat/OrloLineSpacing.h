#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// Extra space between the lines of a QML TextEdit (which has no line height of its own), put into the
// blocks of its document every time its text changes:
//
//   TextEdit { id: body; textFormat: TextEdit.PlainText; ... }
//   OrloLineSpacing { target: body; spacing: 3 }
class OrloLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit OrloLineSpacing(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

    // The document behind a TextEdit item, or nullptr for any other item.
    static QTextDocument *documentOf(QQuickItem *item);

signals:
    void targetChanged();
    void spacingChanged();

private:
    void apply();

    QPointer<QQuickItem> m_target;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_contents;
    qreal m_spacing = 0;
    bool m_applying = false;
};
