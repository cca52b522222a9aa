/*
 * Clears the issue state first, then resets the article state to its defaults.
 */
#include "article/article.h"

#include "issue/issue.h"

namespace pelda::article {

void reset()
{
    issue::reset();
    state = ArticleState{};
}

} // namespace pelda::article
