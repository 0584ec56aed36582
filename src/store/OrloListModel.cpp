/*
 * Builds one row's values for QML by asking data() for each named role; a row out of range gives
 * an empty map.
 */
#include "store/OrloListModel.h"

QVariantMap OrloListModel::get(int row) const {
    QVariantMap out;
    if (row < 0 || row >= rowCount()) {
        return out;
    }
    const QModelIndex idx = index(row);
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        out.insert(QString::fromUtf8(it.value()), data(idx, it.key()));
    }
    return out;
}
