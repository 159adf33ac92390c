// Lint rule: a component (a capitalised function in a .tsx file, plain or wrapped in memo,
// forwardRef and the like) stays within a screenful or two; past that its state goes to a hook
// and its parts to components of their own, so each piece can be read and changed alone.
const MAX_LINES = 150;

function componentName(node) {
  if (node.type === "FunctionDeclaration") return node.id?.name;
  let parent = node.parent;
  while (parent?.type === "CallExpression") parent = parent.parent;
  return parent?.type === "VariableDeclarator" && parent.id.type === "Identifier" ? parent.id.name : undefined;
}

const rule = {
  meta: {
    type: "suggestion",
    schema: [],
    messages: {
      tooLong:
        "Component {{name}} is {{lines}} lines (at most {{max}}): move its state to a hook and its parts to components.",
    },
  },
  create(context) {
    const check = (node) => {
      const name = componentName(node);
      if (!name || !/^[A-Z]/.test(name)) return;
      const lines = node.loc.end.line - node.loc.start.line + 1;
      if (lines > MAX_LINES) context.report({ node, messageId: "tooLong", data: { name, lines, max: MAX_LINES } });
    };
    return { FunctionDeclaration: check, ArrowFunctionExpression: check, FunctionExpression: check };
  },
};

export default { rules: { "component-size": rule } };
