/*
 * Keeps a fixed extra distance between the lines of a text item by writing it into the blocks of
 * the item's QTextDocument. Setting a target connects the document's contentsChanged signal to
 * apply, which also runs after a change of target or spacing, so blocks added later get the
 * distance too.
 */
#include "ui/chat/OrloLineSpacing.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

OrloLineSpacing::OrloLineSpacing(QObject *parent) : QObject(parent) {}

QTextDocument *OrloLineSpacing::documentOf(QQuickItem *item) {
    if (!item)
        return nullptr;
    auto *quickDoc = item->property("textDocument").value<QQuickTextDocument *>();
    return quickDoc ? quickDoc->textDocument() : nullptr;
}

void OrloLineSpacing::setTarget(QQuickItem *target) {
    if (m_target == target)
        return;
    // Otherwise edits in the previous document would go on calling apply for the new one.
    disconnect(m_contents);
    m_target = target;
    m_document = documentOf(target);
    if (m_document) {
        // Formatting the blocks must not become something the user could undo.
        m_document->setUndoRedoEnabled(false);
        m_contents = connect(m_document, &QTextDocument::contentsChanged, this, &OrloLineSpacing::apply);
    }
    emit targetChanged();
    apply();
}

void OrloLineSpacing::setSpacing(qreal spacing) {
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    emit spacingChanged();
    apply();
}

void OrloLineSpacing::apply() {
    if (!m_document || m_applying)
        return;
    bool needed = false;
    for (QTextBlock b = m_document->begin(); b.isValid() && !needed; b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        needed = f.lineHeightType() != QTextBlockFormat::LineDistanceHeight || f.lineHeight() != m_spacing;
    }
    if (!needed)
        return;
    // mergeBlockFormat makes the document emit contentsChanged, which calls apply again before the
    // merge returns; the flag ends that recursion.
    m_applying = true;
    QTextCursor cursor(m_document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_spacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    m_applying = false;
}
