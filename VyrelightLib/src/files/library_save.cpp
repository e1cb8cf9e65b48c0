// Saving an effect library: the names its shapes are stored under, the library package and the
// folder library.
//
// [SECTION] Shapes to save and their names
// [SECTION] The library package
// [SECTION] The folder library
//
// A package is built whole in memory, serialised, opened again and checked before the disk is
// touched; the checked bytes are what the safe writer puts in place of the old file. A folder
// library writes every file through a temporary sibling and removes stale shape files only after
// every write succeeded, and only those whose bytes are a shape of the library (or empty): a file
// the editor did not write is never deleted.

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Shapes to save and their names
// ------------------------------------------------------------------------------------------------

void vyr_CollectSavedShapes(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<uint32_t>* out) {
    if (!out) return;
    out->clear();
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    const uint64_t default_key = info ? info->default_shape_key : 0;
    const bool default_used = default_key != 0 && vyr__is_library_shape_used(library, default_key);
    const vyr_vector_t<vyr_image_data_s>& shapes = library->particle_shapes.data;
    for (uint32_t i = 0; i < shapes.size; i++) {
        if (default_key != 0 && shapes.data[i].image_hash == default_key && !default_used) continue;
        out->push_back(i);
    }
}

namespace {

// A shape name fit for a shape line: no control character, "=" or ",".
void line_safe_shape_name(const vyr_image_data_s* shape, vyr_str_t<256>* out) {
    char raw[sizeof(shape->name.text)];
    memcpy(raw, shape->name.text, sizeof(raw));
    raw[sizeof(raw) - 1] = 0;
    vyr__line_safe_name(raw, '_', out);
    if (out->characters() == 0) *out = vyr_str_t<256>("unnamed");
}

// A file-system-safe name: sanitised, then no leading "." and no ".." anywhere (the second dot of a
// pair becomes "_").
void file_safe_shape_name(const vyr_image_data_s* shape, vyr_str_t<256>* out) {
    vyr_str_t<256> line_safe;
    line_safe_shape_name(shape, &line_safe);
    SanitizeFileName(line_safe.text, out);
    char* text = out->text;
    if (text[0] == '.') text[0] = '_';
    for (uint32_t i = 1; text[i]; i++) {
        if (text[i] == '.' && text[i - 1] == '.') text[i] = '_';
    }
}

// Unique names for the saved shapes from their safe names: a name that several shapes share
// (ignoring case) gets the low 32 bits of each shape's key before its extension, a name already
// taken moves on to the key and then a counter. `used` holds the names already taken.
void make_unique_names(vyr_library_s* library, const vyr_vector_t<uint32_t>& saved, vyr_vector_t<vyr_str_t<256>>* safe,
                       vyr_vector_t<vyr_str_t<256>>* used, vyr_vector_t<vyr_package_entry_name_s>* out) {
    vyr_str_t<256> stem, extension;
    for (uint32_t s = 0; s < saved.size; s++) {
        const vyr_image_data_s& shape = library->particle_shapes.data.data[saved.data[s]];
        const char* name = safe->data[s].text;
        SplitFileExtension(name, &stem, &extension);
        const uint32_t count = CountMatchingNames(safe, name);
        vyr_package_entry_name_s entry;
        memset((void*)&entry, 0, sizeof(entry));
        MakeUniqueFileName(stem.text, extension.text, shape.image_hash, count > 1, used, &entry.name);
        entry.key = shape.image_hash;
        out->push_back(entry);
    }
}

template <typename Name>
void name_saved_shapes(vyr_library_s* library, const vyr_library_save_info_s* info, bool reserve_package_names,
                       vyr_vector_t<vyr_package_entry_name_s>* out, Name safe_name) {
    if (!out) return;
    out->clear();
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return;
    vyr_vector_t<uint32_t> saved;
    vyr_vector_t<vyr_str_t<256>> safe, used;
    memset((void*)&saved, 0, sizeof(saved));
    memset((void*)&safe, 0, sizeof(safe));
    memset((void*)&used, 0, sizeof(used));
    vyr_CollectSavedShapes(library, info, &saved);
    for (uint32_t s = 0; s < saved.size; s++) {
        vyr_str_t<256> name;
        safe_name(&library->particle_shapes.data.data[saved.data[s]], &name);
        safe.push_back(name);
    }
    if (reserve_package_names) {
        // The package's own entries keep their names: a shape called "data.txt" must not replace the text.
        used.push_back(vyr_str_t<256>("data.txt"));
        used.push_back(vyr_str_t<256>("stats.struct"));
        for (uint32_t n = 0; info && info->notes && n < info->note_count; n++) {
            vyr_str_t<256> note;
            note.Setf("notes_%llu.md", (unsigned long long)info->notes[n].path_hash);
            used.push_back(note);
        }
    }
    make_unique_names(library, saved, &safe, &used, out);
    saved.free();
    safe.free();
    used.free();
}

// The host's bytes of one shape, or none.
const vyr_shape_bytes_s* find_shape_bytes(const vyr_library_save_info_s* info, uint64_t key) {
    if (!info || !info->shapes) return nullptr;
    for (uint32_t i = 0; i < info->shape_count; i++) {
        if (info->shapes[i].key == key) return &info->shapes[i];
    }
    return nullptr;
}

} // namespace

void vyr_MakePackageEntryNames(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<vyr_package_entry_name_s>* out) {
    name_saved_shapes(library, info, true, out, line_safe_shape_name);
}

void vyr_NameShapeFiles(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<vyr_package_entry_name_s>* out) {
    name_saved_shapes(library, info, false, out, file_safe_shape_name);
}

bool vyr__is_safe_shape_file_name(const char* name) {
    if (!name || !name[0] || name[0] == '.') return false;
    for (const char* c = name; *c; c++) {
        const unsigned char u = (unsigned char)*c;
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ',' || u == '=') return false;
        if (u == '.' && c[1] == '.') return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The library package: "data.txt", the author notes, "stats.struct", then one entry per
// saved shape, in that order. A recovery package holds "data.txt" and the shapes only.
// ------------------------------------------------------------------------------------------------

bool vyr__add_package_bytes(vyr_package_s* package, const char* name, const void* bytes, uint64_t size) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    const size_t length = strlen(name);
    if (length == 0 || length >= VYR_PACKAGE_MAX_NAME) return false;
    memcpy(entry.name, name, length + 1);
    entry.name_length = (uint32_t)length + 1;
    if (size && bytes && !vyr__copy_data_to_stream(&entry.data, bytes, size)) return false;
    vyr__add_entry_to_package(package, entry);
    return true;
}

// "data.txt" of the library text, taking the text's block itself (its NUL past the entry's bytes)
// rather than a copy of it; the text stream is left empty.
static void vyr__add_package_text(vyr_package_s* package, vyr_stream_s* text) {
    vyr_package_entry_info_t entry;
    memset((void*)&entry, 0, sizeof(entry));
    memcpy(entry.name, "data.txt", sizeof("data.txt"));
    entry.name_length = (uint32_t)sizeof("data.txt");
    entry.data.data = text->data;
    entry.data.capacity = text->capacity;
    entry.data.size = text->size ? text->size - 1 : 0;
    text->data = nullptr;
    text->size = text->capacity = text->position = 0;
    vyr__add_entry_to_package(package, entry);
}

// Opens the serialised bytes again, over the image itself, and compares what came back with what
// was put in.
static bool vyr__package_image_checks_out(vyr_stream_s* image, vyr_package_s* built) {
    vyr_package_s* scratch = vyr__create_package(nullptr);
    if (!scratch) return false;
    vyr_stream_s* own_image = scratch->image;
    scratch->image = image;
    bool ok = vyr__load_package_stream(image, scratch) == VYR_PACKAGE_OK && scratch->entries.size() == built->entries.size();
    const char* text = nullptr;
    const char* read = nullptr;
    uint64_t text_size = 0, read_size = 0;
    ok = ok && vyr__package_entry_bytes(built, "data.txt", &text, &text_size) && vyr__package_entry_bytes(scratch, "data.txt", &read, &read_size);
    ok = ok && read_size == text_size && (text_size == 0 || memcmp(read, text, (size_t)text_size) == 0);
    ok = ok && scratch->header.library_version == built->header.library_version;
    scratch->image = own_image;
    image->position = 0;
    vyr__free_package(scratch);
    return ok;
}

// The package of a library text: "data.txt" (the text's block taken, the stream left empty), for a
// package that is no recovery package the author notes and "stats.struct" (of `stats`), then each
// saved shape under its name; serialised and checked.
static vyr_stream_s* vyr__package_library_text(uint32_t library_version, vyr_stream_s* text, const vyr_library_stats_s* stats,
                                               const vyr_package_entry_name_s* names, uint32_t name_count, const vyr_library_save_info_s* info) {
    const bool recovery = info && info->recovery;
    vyr_package_s* package = text ? vyr__create_package(nullptr) : nullptr;
    bool ok = package != nullptr;

    if (ok) {
        package->header.library_version = library_version;
        vyr__add_package_text(package, text);
    }
    if (ok && !recovery) {
        for (uint32_t n = 0; info && info->notes && n < info->note_count && ok; n++) {
            const vyr_author_notes_s& notes = info->notes[n];
            if (!notes.bytes || notes.size == 0) continue;
            vyr_str_t<256> name;
            name.Setf("notes_%llu.md", (unsigned long long)notes.path_hash);
            ok = vyr__add_package_bytes(package, name.text, notes.bytes, notes.size);
        }
        ok = ok && stats && vyr__add_package_bytes(package, "stats.struct", stats, sizeof(*stats));
    }
    // The names were made for the saved shapes, in their order.
    for (uint32_t s = 0; s < name_count && ok; s++) {
        const vyr_shape_bytes_s* bytes = find_shape_bytes(info, names[s].key);
        ok = vyr__add_package_bytes(package, names[s].name.text, bytes ? bytes->bytes : nullptr, bytes ? bytes->size : 0);
    }

    vyr_stream_s* image = ok ? vyr__save_package_memory(package) : nullptr;
    if (image && !vyr__package_image_checks_out(image, package)) {
        vyr__free_stream(image);
        image = nullptr;
    }
    if (package) vyr__free_package(package);
    return image;
}

vyr_stream_s* vyr_BuildEffectLibraryPackage(vyr_library_s* library, const vyr_library_save_info_s* info) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return nullptr;
    vyr_vector_t<vyr_package_entry_name_s> names;
    memset((void*)&names, 0, sizeof(names));
    vyr_MakePackageEntryNames(library, info, &names);
    vyr_stream_s* text = vyr_StreamLibraryData(library, names.data, names.size, info);
    vyr_library_stats_s stats;
    memset((void*)&stats, 0, sizeof(stats));
    if (!(info && info->recovery)) stats = vyr__create_library_stats(library); // little-endian, as the host
    vyr_stream_s* image = vyr__package_library_text(library->library_version, text, &stats, names.data, names.size, info);
    if (text) vyr__free_stream(text);
    names.free();
    return image;
}

vyr_stream_s* vyr_BuildRecoveryPackage(uint32_t library_version, vyr_stream_s* text, const vyr_package_entry_name_s* names, uint32_t name_count,
                                       const vyr_shape_bytes_s* shapes, uint32_t shape_count) {
    vyr_library_save_info_s info;
    memset((void*)&info, 0, sizeof(info));
    info.recovery = true;
    info.shapes = shapes;
    info.shape_count = shape_count;
    return vyr__package_library_text(library_version, text, nullptr, names, name_count, &info);
}

bool vyr_SaveEffectLibraryPackage(vyr_library_s* library, const char* path, const vyr_library_save_info_s* info) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !path || !path[0]) return false;
    vyr_stream_s* image = vyr_BuildEffectLibraryPackage(library, info);
    const bool ok = image && vyr__save_file(path, image->data, (size_t)image->size);
    if (image) vyr__free_stream(image);
    return ok;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The folder library: "effects.txt" and one file per saved shape in "shapes".
// ------------------------------------------------------------------------------------------------

namespace {

enum folder_message : uint32_t {
    folder_not_a_folder = 1,
    folder_not_a_library = 2,
    folder_read_only = 3,
    folder_cannot_create = 4,
    folder_no_shapes_folder = 5,
    folder_incomplete = 6,
};

void set_folder_error(vyr_save_error_t* error, folder_message message, const char* folder) {
    if (!error) return;
    switch (message) {
    case folder_not_a_folder: error->Setf("\"%s\" already exists and is not a folder.", folder); break;
    case folder_not_a_library:
        error->Setf("\"%s\" is not empty and has no Vyrelight effects.txt in it, so nothing was written in case it contains unrelated files.", folder);
        break;
    case folder_read_only: error->Setf("\"%s\" is read only, so the library could not be saved there.", folder); break;
    case folder_cannot_create: error->Setf("Could not create the folder \"%s\".", folder); break;
    case folder_no_shapes_folder: error->Setf("Could not create the shapes folder inside \"%s\".", folder); break;
    case folder_incomplete: error->Setf("Some files could not be written to \"%s\", so the folder is incomplete.", folder); break;
    }
}

// "a/b" into `out`; false when it does not fit.
bool join_path(char (&out)[VYR_MAX_PATH], const char* folder, const char* name) {
    const int written = snprintf(out, sizeof(out), "%s/%s", folder, name);
    return written > 0 && (size_t)written < sizeof(out);
}

// The folder holds a library this writer may replace: its "effects.txt" begins "library_version=".
bool folder_holds_library(const char* folder) {
    char path[VYR_MAX_PATH];
    if (!join_path(path, folder, "effects.txt")) return false;
    FILE* file = vyr__open_regular_file(path);
    if (!file) return false;
    char first[256];
    const size_t read = fread(first, 1, sizeof(first) - 1, file);
    fclose(file);
    first[read] = 0;
    return read >= 16 && strncmp(first, "library_version=", 16) == 0;
}

// The XXH64 of a file's bytes; false when it cannot be read or is empty.
bool hash_file(const char* path, uint64_t* hash) {
    vyr_stream_s bytes;
    memset((void*)&bytes, 0, sizeof(bytes));
    vyr__read_entire_file(path, &bytes, false);
    const bool read = bytes.data && bytes.size > 0;
    if (read) {
        vyr_hasher_s hasher;
        *hash = vyr_Hash(&hasher, bytes.data, bytes.size, 0);
    }
    bytes.Free();
    return read;
}

// A shape key of this library (a shape record, a recorded shape file, a key the host knows, or bytes
// the host handed in).
bool is_known_key(vyr_library_s* library, const vyr_library_save_info_s* info, uint64_t key) {
    if (library->particle_shapes.GetIndex(key) != VYR_NONE) return true;
    if (library->shape_files.GetIndex(key) != VYR_NONE) return true;
    for (uint32_t k = 0; info && info->known_keys && k < info->known_key_count; k++)
        if (info->known_keys[k] == key) return true;
    return find_shape_bytes(info, key) != nullptr;
}

// Removes the regular files (or links to them) of the shapes folder that no current shape file
// name matches (ignoring case) and whose bytes are a shape of the library, or that are empty.
void remove_stale_shape_files(vyr_library_s* library, const vyr_library_save_info_s* info, const char* shapes_folder,
                              const vyr_vector_t<vyr_package_entry_name_s>& names) {
    DIR* dir = opendir(shapes_folder);
    if (!dir) return;
    while (dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        bool current = false;
        for (uint32_t n = 0; n < names.size && !current; n++) current = vyr__names_match_ignoring_case(names.data[n].name.text, name);
        if (current) continue;
        char path[VYR_MAX_PATH];
        struct stat info_of;
        if (!join_path(path, shapes_folder, name) || stat(path, &info_of) != 0 || !S_ISREG(info_of.st_mode)) continue;
        uint64_t hash = 0;
        const bool has_bytes = hash_file(path, &hash);
        if (!has_bytes && info_of.st_size != 0) continue; // unreadable: not ours to judge
        if (!has_bytes || is_known_key(library, info, hash)) unlink(path);
    }
    closedir(dir);
}

} // namespace

bool vyr_IsLibraryShapeKey(vyr_library_s* library, const vyr_library_save_info_s* info, uint64_t key) {
    return vyr__has_tag(library, VYR_LIBRARY_TAG) && is_known_key(library, info, key);
}

bool vyr_SaveEffectLibraryFolder(vyr_library_s* library, const char* folder, const vyr_library_save_info_s* info, vyr_save_error_t* error) {
    if (error) *error = vyr_save_error_t();
    if (!folder) folder = "";
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !folder[0] || strlen(folder) >= VYR_MAX_PATH) {
        set_folder_error(error, folder_cannot_create, folder);
        return false;
    }

    struct stat status;
    if (stat(folder, &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            set_folder_error(error, folder_not_a_folder, folder);
            return false;
        }
        if (!FolderIsEmpty(folder) && !folder_holds_library(folder)) {
            set_folder_error(error, folder_not_a_library, folder);
            return false;
        }
        if (access(folder, W_OK) != 0) {
            set_folder_error(error, folder_read_only, folder);
            return false;
        }
    } else if (!CreateFolderPath(folder)) {
        set_folder_error(error, folder_cannot_create, folder);
        return false;
    }
    char shapes_folder[VYR_MAX_PATH];
    if (!join_path(shapes_folder, folder, "shapes") || !CreateFolder(shapes_folder)) {
        set_folder_error(error, folder_no_shapes_folder, folder);
        return false;
    }

    vyr_vector_t<vyr_package_entry_name_s> names;
    memset((void*)&names, 0, sizeof(names));
    vyr_NameShapeFiles(library, info, &names);
    vyr_stream_s* text = vyr_StreamLibraryData(library, names.data, names.size, info);
    bool ok = text != nullptr;

    char path[VYR_MAX_PATH];
    for (uint32_t s = 0; s < names.size && text; s++) {
        const vyr_package_entry_name_s& name = names.data[s];
        if (!vyr__is_safe_shape_file_name(name.name.text) || !join_path(path, shapes_folder, name.name.text)) {
            ok = false;
            continue;
        }
        if (info && info->keep_unknown_shape_files) {
            // A file changed outside the editor (bytes of no shape it knows) is kept as it is.
            uint64_t hash = 0;
            if (hash_file(path, &hash) && hash != name.key && !is_known_key(library, info, hash)) continue;
        }
        const vyr_shape_bytes_s* bytes = find_shape_bytes(info, name.key);
        // Without the shape's bytes there is nothing better to write: a file already there is kept
        // rather than emptied.
        if ((!bytes || !bytes->bytes) && PathExists(path)) continue;
        ok = vyr__save_file(path, bytes ? bytes->bytes : nullptr, bytes ? (size_t)bytes->size : 0) && ok;
    }
    if (text) {
        ok = join_path(path, folder, "effects.txt") && vyr__save_file(path, text->data, (size_t)(text->size ? text->size - 1 : 0)) && ok;
    }

    if (ok) remove_stale_shape_files(library, info, shapes_folder, names);
    else set_folder_error(error, folder_incomplete, folder);
    if (text) vyr__free_stream(text);
    names.free();
    return ok;
}
