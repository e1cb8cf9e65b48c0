// md4c's events turned into the flat runs the Markdown renderer draws: each block, styled text,
// hard break and image becomes a run whose characters are copied into the document.
#include "help/markdown.h"

#include <md4c.h>
#include <stdlib.h>
#include <string.h>

namespace vyr_editor {

namespace {

constexpr uint32_t kMaxNesting = 32; // deeper lists and quotes draw at this indent

struct ParseState {
    MarkdownDocument* document;
    uint64_t input_size;     // no text or attribute md4c reports can be longer than the page
    uint32_t depth;          // list and quote nesting
    uint32_t list_numbers[kMaxNesting]; // next number of each open ordered list; 0 for a bullet list
    uint32_t list_depth;     // open lists
    uint32_t spans[8];       // how many of each style span are open
    uint32_t link, link_length; // the open link's target
    uint32_t image_nesting;  // alt text of an open image goes to its image run
    bool block_open;         // text may continue the last block run
    bool item_waiting;       // a list item was started and has no text yet (a paragraph in it joins it)
};

uint32_t add_characters(MarkdownDocument* document, const char* text, uint32_t length) {
    const uint32_t at = document->text.size;
    if (!length) return at;
    document->text.resize(at + length);
    memcpy(document->text.data + at, text, length);
    return at;
}

// An attribute's characters with md4c's escapes already resolved; entities are kept as written.
uint32_t add_attribute(const ParseState* state, MarkdownDocument* document, const MD_ATTRIBUTE* attribute, uint32_t* length) {
    // md4c 0.4.8 has been seen to report a length of billions for some pages: such a span is dropped.
    if (attribute->size > state->input_size) {
        *length = 0;
        return document->text.size;
    }
    *length = attribute->size;
    return add_characters(document, attribute->text, attribute->size);
}

void start_block(ParseState* state, uint8_t block, uint8_t level, uint32_t number) {
    MarkdownRun run = {};
    run.kind = MarkdownRun_Block;
    run.block = block;
    run.level = level;
    run.depth = state->depth < kMaxNesting ? state->depth : kMaxNesting;
    run.number = number;
    state->document->runs.push_back(run);
    state->block_open = true;
}

uint8_t current_style(const ParseState* state) {
    uint8_t style = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (state->spans[i]) style |= (uint8_t)(1u << i);
    return style;
}

int enter_block(MD_BLOCKTYPE type, void* detail, void* user) {
    ParseState* state = (ParseState*)user;
    switch (type) {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        if (state->list_depth < kMaxNesting)
            state->list_numbers[state->list_depth] = type == MD_BLOCK_OL ? ((MD_BLOCK_OL_DETAIL*)detail)->start : 0;
        state->list_depth++;
        state->depth++;
        state->block_open = false;
        break;
    case MD_BLOCK_QUOTE:
        state->depth++;
        state->block_open = false;
        break;
    case MD_BLOCK_LI: {
        uint32_t number = 0;
        if (state->list_depth && state->list_depth <= kMaxNesting) {
            uint32_t& next = state->list_numbers[state->list_depth - 1];
            if (next) number = next++;
        }
        start_block(state, MarkdownBlock_ListItem, 0, number);
        state->item_waiting = true;
        break;
    }
    case MD_BLOCK_P:
    case MD_BLOCK_TD:
    case MD_BLOCK_TH:
        if (!state->item_waiting) start_block(state, MarkdownBlock_Paragraph, 0, 0);
        break;
    case MD_BLOCK_H: start_block(state, MarkdownBlock_Heading, (uint8_t)((MD_BLOCK_H_DETAIL*)detail)->level, 0); break;
    case MD_BLOCK_CODE:
    case MD_BLOCK_HTML: start_block(state, MarkdownBlock_Code, 0, 0); break;
    case MD_BLOCK_HR: start_block(state, MarkdownBlock_Rule, 0, 0); break;
    default: break;
    }
    return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* user) {
    ParseState* state = (ParseState*)user;
    switch (type) {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        if (state->list_depth) state->list_depth--;
        if (state->depth) state->depth--;
        break;
    case MD_BLOCK_QUOTE:
        if (state->depth) state->depth--;
        break;
    default: break;
    }
    state->item_waiting = false;
    state->block_open = false;
    return 0;
}

int enter_span(MD_SPANTYPE type, void* detail, void* user) {
    ParseState* state = (ParseState*)user;
    MarkdownDocument* document = state->document;
    switch (type) {
    case MD_SPAN_EM: state->spans[0]++; break;
    case MD_SPAN_STRONG: state->spans[1]++; break;
    case MD_SPAN_CODE: state->spans[2]++; break;
    case MD_SPAN_DEL: state->spans[4]++; break;
    case MD_SPAN_A:
        if (state->spans[3]++ == 0) state->link = add_attribute(state, document, &((MD_SPAN_A_DETAIL*)detail)->href, &state->link_length);
        break;
    case MD_SPAN_IMG: {
        if (state->image_nesting++) break;
        if (!state->block_open) start_block(state, state->depth ? MarkdownBlock_Continued : MarkdownBlock_Paragraph, 0, 0);
        MarkdownRun run = {};
        run.kind = MarkdownRun_Image;
        run.link = add_attribute(state, document, &((MD_SPAN_IMG_DETAIL*)detail)->src, &run.link_length);
        run.text = document->text.size;
        document->runs.push_back(run);
        break;
    }
    default: break;
    }
    return 0;
}

int leave_span(MD_SPANTYPE type, void*, void* user) {
    ParseState* state = (ParseState*)user;
    switch (type) {
    case MD_SPAN_EM: if (state->spans[0]) state->spans[0]--; break;
    case MD_SPAN_STRONG: if (state->spans[1]) state->spans[1]--; break;
    case MD_SPAN_CODE: if (state->spans[2]) state->spans[2]--; break;
    case MD_SPAN_DEL: if (state->spans[4]) state->spans[4]--; break;
    case MD_SPAN_A: if (state->spans[3]) state->spans[3]--; break;
    case MD_SPAN_IMG: if (state->image_nesting) state->image_nesting--; break;
    default: break;
    }
    return 0;
}

int text_event(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
    ParseState* state = (ParseState*)user;
    MarkdownDocument* document = state->document;
    // md4c 0.4.8 has been seen to report a text length of billions for some pages (past the end of
    // the page it reads): such a span is dropped rather than copied.
    if ((uint64_t)size > state->input_size) return 0;
    if (state->image_nesting) { // alt text of the open image
        if (document->runs.size && document->runs[document->runs.size - 1].kind == MarkdownRun_Image) {
            add_characters(document, text, size);
            document->runs[document->runs.size - 1].text_length += size;
        }
        return 0;
    }
    if (!state->block_open) start_block(state, state->depth ? MarkdownBlock_Continued : MarkdownBlock_Paragraph, 0, 0);
    state->item_waiting = false;
    MarkdownRun run = {};
    if (type == MD_TEXT_BR) {
        run.kind = MarkdownRun_Break;
        document->runs.push_back(run);
        return 0;
    }
    run.kind = MarkdownRun_Text;
    run.style = current_style(state);
    if (run.style & MarkdownStyle_Link) {
        run.link = state->link;
        run.link_length = state->link_length;
    }
    if (type == MD_TEXT_SOFTBR) {
        run.text = add_characters(document, " ", 1);
        run.text_length = 1;
    } else if (type == MD_TEXT_NULLCHAR) {
        run.text = add_characters(document, "\xEF\xBF\xBD", 3); // the replacement character
        run.text_length = 3;
    } else {
        run.text = add_characters(document, text, size);
        run.text_length = size;
    }
    document->runs.push_back(run);
    return 0;
}

} // namespace

void ParseMarkdown(const char* text, uint64_t size, MarkdownDocument* document) {
    document->runs.clear();
    document->text.clear();
    if (!text || size == 0) return;
    if (size > 0x7fffffffu) size = 0x7fffffffu; // md4c counts in 32 bits
    ParseState state = {};
    state.document = document;
    state.input_size = size;
    MD_PARSER parser = {};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = enter_block;
    parser.leave_block = leave_block;
    parser.enter_span = enter_span;
    parser.leave_span = leave_span;
    parser.text = text_event;
    // md4c 0.4.8 reads a character past the end of a page that ends inside a link ("[a](b"): it
    // parses a copy that ends with a NUL, so notes read from a library never lead it past their bytes.
    char* copy = (char*)malloc(size + 1);
    if (!copy) return;
    memcpy(copy, text, size);
    copy[size] = 0;
    md_parse(copy, (MD_SIZE)size, &parser, &state);
    free(copy);
}

void FreeMarkdownDocument(MarkdownDocument* document) {
    document->runs.free();
    document->text.free();
}

} // namespace vyr_editor
