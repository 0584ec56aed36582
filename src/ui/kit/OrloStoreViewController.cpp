/*
 * Each setter ignores an unchanged value, and otherwise stores the new one before emitting its own
 * signal and then derivedChanged, so listeners to either already read the new value.
 */
#include "ui/kit/OrloStoreViewController.h"

OrloStoreViewController::OrloStoreViewController(QObject *parent) : QObject(parent) {}

void OrloStoreViewController::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    m_store = store;
    // Cleared for a null store too, so the old store no longer triggers derivedChanged here.
    m_storeWatch.clear();
    if (m_store) {
        followStore(m_storeWatch, *m_store);
    }
    emit storeChanged();
    emit derivedChanged();
    storeReplaced();
}

void OrloStoreViewController::setPalette(const OrloPalette &palette) {
    if (m_palette == palette) {
        return;
    }
    m_palette = palette;
    emit paletteChanged();
    emit derivedChanged();
}

void OrloStoreViewController::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
    emit derivedChanged();
}
