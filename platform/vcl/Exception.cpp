/*
 * Turns a caught exception, possibly wrapped in others, into the text of an error box, preferring
 * the innermost message as the one nearest the cause.
 */
#include "vcl/Exception.h"
#include "vcl/SysUtils.h"

namespace vcl {

// m_utf8 is made from m_message because the parameter has been moved from; m_message must
// therefore be declared first.
Exception::Exception(String message)
    : m_message(std::move(message))
    , m_utf8(ToUtf8(m_message))
{
}

namespace {

String messageOf(const std::exception& error)
{
    if (const auto* framework = dynamic_cast<const Exception*>(&error))
        return framework->Message();
    return FromUtf8(error.what());
}

// The message of the innermost exception of a chain of wrapped ones.
String innermostMessage(const std::exception& error)
{
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    // nested_ptr is null when nothing was being handled at the time of wrapping, and a null
    // pointer must not be rethrown.
    if (nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception& inner) {
            return innermostMessage(inner);
        } catch (...) {
            return {};
        }
    }
    return messageOf(error);
}

}

String ErrorBoxText(const std::exception_ptr& error)
{
    String text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& outer) {
        text = innermostMessage(outer);
        // An innermost exception without text, or of a foreign type, falls back to the outermost
        // message.
        if (text.empty())
            text = messageOf(outer);
    } catch (...) {
        text = u"不明な例外が発生しました";
    }
    if (!text.empty() && text.back() > u'.')
        text += u'.';
    return text;
}

}
