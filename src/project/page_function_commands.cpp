/*
 * Binds the command name get_candidate_fns to the page function search, taking its arguments by
 * name, with pages optional so that leaving it out means a directory walk.
 */
#include "command/registry.hpp"
#include "project/page_function_utils.hpp"

namespace kestrion {

void register_page_function_bodies(BodyRegistry& registry)
{
    registry.add("get_candidate_fns", [](const Args& args, const CallContext&) -> Result<Json> {
        return page_function_utils::get_candidate_fns(args.text("projPath"), args.list("testSteps"),
            args.text_map("syntaxPatterns"), args.text("testCaseType"), args.opt_list("pages"));
    });
}

} // namespace kestrion
