#pragma once

#include <optional>
#include <utility>

namespace tallivo {

// The error state of one running routine, and the way its numbered steps are run.
//
// A step is a callable that does all of its work and then reports whether it succeeded.
// It must have no effect when it fails: it computes everything first and makes its one
// assignment or control write last. A failed step only sets the error state; the routine
// goes on with its next step. Each routine owns its own ErrorState, so a routine that
// calls another can neither see nor change the callee's failures.
class ErrorState
{
public:
    template <typename Step> void step(Step &&run)
    {
        if (!std::forward<Step>(run)())
            m_set = true;
    }

    // A test that guards other steps. When the test itself cannot be evaluated (it gives
    // no answer), it counts as passed: the guarded steps run and the alternative does not.
    template <typename Test> [[nodiscard]] bool test(Test &&evaluate)
    {
        const std::optional<bool> answer = std::forward<Test>(evaluate)();
        if (!answer) {
            m_set = true;
            return true;
        }
        return *answer;
    }

    [[nodiscard]] bool isSet() const { return m_set; }
    void clear() { m_set = false; }

private:
    bool m_set = false;
};

// Step helper: assigns a value that may have failed to come into being.
template <typename T> [[nodiscard]] bool assign(T &target, const std::optional<T> &value)
{
    if (!value)
        return false;
    target = *value;
    return true;
}

} // namespace tallivo
