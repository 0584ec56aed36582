#include "ui/OrloQuickSetup.h"

#include <QQuickWindow>
#include <QtGlobal>

extern void qml_register_types_Ovalin();

void OrloQuickSetup::apply() {
    static const bool done = [] {
        // The controls take the Basic style, named by qtquickcontrols2.conf in the resources: the
        // program need not link the controls library (it loads when a view first uses a control), and
        // nothing is put in the environment that programs opened from this one would inherit.
        // Text is drawn from glyphs rasterised at their size rather than from distance fields: crisp at
        // the sizes the views use, and a plain textured quad to draw. The distance-field shader is the
        // costliest material of the first screen on a software OpenGL driver (llvmpipe), both to build
        // and to fill, and the first frame waits for it.
        QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
        qml_register_types_Ovalin();
        return true;
    }();
    Q_UNUSED(done);
}
