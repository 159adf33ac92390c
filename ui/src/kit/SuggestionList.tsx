import { Callout, DirectionalHint, Pivot, PivotItem } from "@fluentui/react";
import { useMemo, useState } from "react";
import { CollapsibleSection, Text } from "./components";
import { SearchBox } from "./inputs";
import {
  type Suggestion,
  type SuggestionGroup,
  type SuggestionListType,
  categoriesOf,
  filterSuggestions,
  groupSuggestions,
  labelOf,
  leafLabel,
  shouldGroup,
  splitBracketed,
} from "./suggestions";
import { useTheme } from "./theme";
import { CodeColor, FontType } from "./tokens";

export interface SuggestionListProps {
  inputId: string;
  suggestions: Suggestion[];
  secondarySuggestions?: Suggestion[];
  onSuggestionClick: (s: Suggestion) => void;
  type: SuggestionListType;
  search?: string;
  searchInput?: boolean;
  disableGrouping?: boolean;
  noFilter?: boolean;
  hasInlineAdd?: boolean;
  onInlineAdd?: () => void;
  categoryOrder?: readonly string[];
  onDismiss?: () => void;
}

function colourOf(s: Suggestion): CodeColor {
  if (s.name === "true" || s.name === "false") return CodeColor.orange;
  if (s.kind === "catalogue") return CodeColor.yellow;
  if (s.kind === "function") return CodeColor.purple;
  return CodeColor.neutral;
}

function Entry({
  s,
  type,
  grouped,
  onClick,
}: {
  s: Suggestion;
  type: SuggestionListType;
  grouped: boolean;
  onClick: () => void;
}) {
  const palette = useTheme();
  const label = grouped ? leafLabel(s) : labelOf(s);
  const pieces =
    type === "action" || type === "function" || type === "query"
      ? splitBracketed(label)
      : [{ text: label, bracketed: false }];
  return (
    <div
      role="option"
      aria-selected={false}
      onMouseDown={(e) => (e.preventDefault(), onClick())}
      style={{ padding: "5px 10px", cursor: "pointer", borderRadius: 4 }}
      onMouseEnter={(e) => (e.currentTarget.style.background = palette.secondaryHover)}
      onMouseLeave={(e) => (e.currentTarget.style.background = "transparent")}
    >
      {pieces.map((p, i) => (
        <Text
          key={i}
          fontType={FontType.code}
          variant="small"
          codeVariant={p.bracketed ? CodeColor.neutral : colourOf(s)}
        >
          {p.text}
        </Text>
      ))}
    </div>
  );
}

function GroupTree({
  group,
  type,
  onClick,
}: {
  group: SuggestionGroup;
  type: SuggestionListType;
  onClick: (s: Suggestion) => void;
}) {
  return (
    <>
      {group.entries.map((s) => (
        <Entry key={s.name} s={s} type={type} grouped onClick={() => onClick(s)} />
      ))}
      {group.groups.map((g) => (
        <div key={g.name} style={{ paddingLeft: 8 }}>
          <CollapsibleSection title={g.name} defaultExpanded={g.expanded}>
            <div style={{ paddingLeft: 8 }}>
              <GroupTree group={g} type={type} onClick={onClick} />
            </div>
          </CollapsibleSection>
        </div>
      ))}
    </>
  );
}

/** The callout under an input: category tabs, search, grouped tree, secondary entries. */
export function SuggestionList(props: SuggestionListProps) {
  const palette = useTheme();
  const {
    inputId,
    suggestions,
    secondarySuggestions = [],
    onSuggestionClick,
    type,
    disableGrouping,
    noFilter,
    hasInlineAdd,
    onInlineAdd,
    categoryOrder = [],
  } = props;
  const [ownSearch, setOwnSearch] = useState("");
  const search = props.search ?? ownSearch;
  const categories = useMemo(() => categoriesOf(suggestions, type, categoryOrder), [suggestions, type, categoryOrder]);
  const [category, setCategory] = useState<string | undefined>(undefined);
  const selected = category ?? categories[0];
  const entries = filterSuggestions(suggestions, {
    search,
    category: categories.length > 0 ? selected : undefined,
    noFilter: noFilter || categories.length === 0,
  });
  const grouped = shouldGroup(entries, type, search, disableGrouping);
  if (entries.length === 0 && search.trim() === "" && secondarySuggestions.length === 0 && !props.searchInput)
    return null;
  return (
    <Callout
      target={`#${CSS.escape(inputId)}`}
      isBeakVisible={false}
      directionalHint={DirectionalHint.bottomLeftEdge}
      gapSpace={2}
      // A field at a canvas edge scrolls its container as it is typed in; that must not close the list.
      preventDismissOnScroll
      onDismiss={props.onDismiss}
      styles={{
        calloutMain: {
          background: palette.calloutBg,
          maxHeight: 355,
          width: grouped ? 630 : undefined,
          minWidth: 260,
          overflowY: "auto",
          padding: 6,
        },
      }}
      data-testid="suggestion-list"
    >
      {props.searchInput && (
        <div style={{ padding: 4 }}>
          <SearchBox onTextChange={setOwnSearch} autoFocus />
        </div>
      )}
      {categories.length > 1 && search.trim() === "" && (
        <Pivot
          selectedKey={selected}
          onLinkClick={(item) => item?.props.itemKey && setCategory(item.props.itemKey)}
          headersOnly
        >
          {categories.map((c) => (
            <PivotItem key={c} itemKey={c} headerText={c} />
          ))}
        </Pivot>
      )}
      {entries.length === 0 && search.trim() !== "" ? (
        <div style={{ padding: "5px 10px" }}>
          <Text variant="small" codeVariant={CodeColor.placeholder}>
            No match
          </Text>
        </div>
      ) : grouped ? (
        <GroupTree group={groupSuggestions(entries)} type={type} onClick={onSuggestionClick} />
      ) : (
        entries.map((s) => (
          <Entry key={s.name} s={s} type={type} grouped={false} onClick={() => onSuggestionClick(s)} />
        ))
      )}
      {secondarySuggestions.length > 0 && (
        <div style={{ borderTop: `1px solid ${palette.lineGrey}`, margin: "4px 0" }} />
      )}
      {secondarySuggestions.map((s) => (
        <Entry key={`2-${s.name}`} s={s} type={type} grouped={false} onClick={() => onSuggestionClick(s)} />
      ))}
      {hasInlineAdd && (
        <div
          role="button"
          tabIndex={0}
          onMouseDown={(e) => (e.preventDefault(), onInlineAdd?.())}
          style={{ padding: "5px 10px", cursor: "pointer" }}
        >
          <Text variant="small" codeVariant={CodeColor.blue}>
            + Add new element
          </Text>
        </div>
      )}
    </Callout>
  );
}
