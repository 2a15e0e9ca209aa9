// Compiled into every program of a MinGW build (cmake/Windows.cmake), the tests as much as
// tallivo.exe, so that they run on the same terms.
//
// Qt 6.4 keeps PCRE2's JIT stack in a thread_local. MinGW's emulated thread-local storage
// (GCC bug 80816) can free that storage before the object's destructor runs, so a thread
// that matched a regular expression (the web view's thread does, when Qt Network looks
// for TLS backends) faults as it ends, and the process then hangs in the C++ runtime's
// detach instead of exiting. Without the JIT, Qt interprets the same patterns with the
// same results; Tallivo matches few. Qt reads the switch once, at the first match, which is
// why it is set here, before main. A value the user set is left alone.

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_CC_MINGW)

namespace {

void interpretRegularExpressions()
{
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(interpretRegularExpressions)

#endif
