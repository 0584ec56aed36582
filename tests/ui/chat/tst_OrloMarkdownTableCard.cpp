// A reply's table wider than its card scrolls sideways inside it, with a thin handle along the card's
// bottom edge that follows the table, can be dragged, and brings the table along when the track is
// pressed; a table that fits shows no handle.

#include "ViewDriver.h"

#include "ui/chat/OrloChatLogic.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

QVariantMap tableOf(int columns) {
    QString header = QStringLiteral("|");
    QString rule = QStringLiteral("|");
    QString row = QStringLiteral("|");
    for (int c = 0; c < columns; ++c) {
        header += QStringLiteral(" h%1 |").arg(c);
        rule += QStringLiteral("---|");
        row += QStringLiteral(" %1 |").arg(c);
    }
    return OrloChatLogic::markdownBlocks(header + QLatin1Char('\n') + rule + QLatin1Char('\n') + row)
        .constFirst()
        .toMap();
}

QPointF centreInWindow(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

class tst_OrloMarkdownTableCard : public QObject {
    Q_OBJECT

private slots:
    void wideTableScrollsWithItsHandle() {
        const QVariantMap table = tableOf(8);
        const double total = table.value(QStringLiteral("totalWidth")).toDouble();
        const double cardWidth = 240;
        QVERIFY(total > cardWidth * 2);
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("OrloMarkdownTableCard"),
                        {{QStringLiteral("table"), table}, {QStringLiteral("availableWidth"), cardWidth}},
                        QSize(int(cardWidth), 200)),
                 qPrintable(d.errors()));
        QQuickItem *scroller = d.find(QStringLiteral("tableScroller"));
        QQuickItem *bar = d.find(QStringLiteral("tableScrollBar"));
        QQuickItem *handle = d.find(QStringLiteral("tableScrollHandle"));
        QVERIFY(scroller && bar && handle);
        QCOMPARE(scroller->width(), cardWidth);
        QVERIFY(bar->isVisible());
        // Along the bottom edge, its share of the track the share of the table in view.
        QCOMPARE(bar->mapToItem(scroller, QPointF(0, bar->height())).y(), scroller->height());
        const double track = cardWidth - 24;
        QCOMPARE(handle->width(), track * cardWidth / total);
        QCOMPARE(handle->x(), 12.0);
        const auto contentX = [&] {
            return scroller->property("contentX").toDouble();
        };

        // Dragging the handle by a third of the free track scrolls a third of the way.
        const double free = track - handle->width();
        const QPointF grip = centreInWindow(handle);
        d.drag(grip, grip + QPointF(free / 3, 0));
        QTRY_VERIFY(qAbs(contentX() - (total - cardWidth) / 3) < 1.0);
        QVERIFY(qAbs(handle->x() - (12 + free / 3)) < 1.0);

        // Pressing the track near its end brings the table to its end, and no further.
        d.clickAt(bar->mapToScene(QPointF(bar->width() - 13, 1)));
        QTRY_COMPARE(contentX(), total - cardWidth);
        QCOMPARE(handle->x() + handle->width(), 12 + track);

        // The handle follows the table when it is swiped back.
        scroller->setProperty("contentX", 0.0);
        QTRY_COMPARE(handle->x(), 12.0);
    }

    void tableThatFitsHasNoHandle() {
        const QVariantMap table = tableOf(2);
        ViewDriver d;
        QVERIFY2(d.load(QStringLiteral("OrloMarkdownTableCard"),
                        {{QStringLiteral("table"), table}, {QStringLiteral("availableWidth"), 300.0}},
                        QSize(300, 200)),
                 qPrintable(d.errors()));
        QQuickItem *bar = d.find(QStringLiteral("tableScrollBar"));
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(tst_OrloMarkdownTableCard)
#include "tst_OrloMarkdownTableCard.moc"
