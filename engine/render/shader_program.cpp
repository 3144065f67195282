/*
 * Compiles GLSL sources into one program and feeds its uniforms by name. A build runs in two
 * halves: link touches no member and hands back a bare program id, then adopt makes that id the
 * object's own and records the type of each active uniform. Locations are looked up on first use
 * and cached until the next adopt. The setters write to whichever program is bound, so use must
 * come before them.
 */
#include "engine/render/shader_program.h"

#include <glm/gtc/type_ptr.hpp>

namespace kestro {

namespace {

// The driver's message for a shader or a program that did not build.
template <typename GetIv, typename GetLog>
std::string info_log(GLuint id, GetIv get_iv, GetLog get_log) {
    // The reported length counts the terminating zero and is 0 when there is no log; the buffer
    // keeps at least one byte so it is never empty.
    GLint len = 0;
    get_iv(id, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 1 ? len : 1), '\0');
    get_log(id, len, nullptr, log.data());
    return log;
}

// Returns the shader id, or 0 with error filled in and the failed shader already deleted, so the
// caller has nothing to free on failure.
GLuint compile_stage(GLenum kind, const std::string& text, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    error = (kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") +
            info_log(s, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(s);
    return 0;
}

}  // namespace

ShaderProgram::~ShaderProgram() {
    if (_id) glDeleteProgram(_id);
}

bool ShaderProgram::build(const std::string& vertex, const std::string& fragment,
                          const std::string& defines) {
    std::string error;
    const GLuint id = link(vertex, fragment, defines, error);
    // The old program goes even when linking failed, since adopt(0) still deletes it. The error is
    // stored afterwards because adopt clears _error.
    adopt(id);
    _error = error;
    return valid();
}

GLuint ShaderProgram::link(const std::string& vertex, const std::string& fragment, const std::string& defines,
                           std::string& error) {
    error.clear();
    // GLSL wants the version line before anything else, so the defines follow it and the source
    // text must not carry a version line of its own.
    const std::string head = "#version 330 core\n" + defines + "\n";
    GLuint vs = compile_stage(GL_VERTEX_SHADER, head + vertex, error);
    if (!vs) return 0;
    GLuint fs = compile_stage(GL_FRAGMENT_SHADER, head + fragment, error);
    if (!fs) {
        // The vertex stage did compile and is not attached to anything yet, so it has to be
        // released here.
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it together with the program, so both
    // outcomes of the link below need no further shader cleanup.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) return p;
    error = "link: " + info_log(p, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(p);
    return 0;
}

bool ShaderProgram::adopt(GLuint id) {
    if (_id) glDeleteProgram(_id);
    _id = id;
    // Locations and types belong to the program just replaced; a kept entry could send a value to
    // an unrelated uniform of the new one.
    _locations.clear();
    _types.clear();
    _error.clear();
    if (!id) return false;
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, static_cast<GLuint>(i), sizeof(name), &len, &size, &type, name);
        std::string n(name, static_cast<size_t>(len));
        // GL reports an array by its first element, so "bones[0]" is stored as "bones" and type_of
        // finds it under the plain name. The stored type is that of one element.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        _types[n] = type;
    }
    return true;
}

GLint ShaderProgram::location(const std::string& name) {
    auto it = _locations.find(name);
    if (it != _locations.end()) return it->second;
    // A miss is cached as -1 too, so an absent name asks the driver once. GL silently ignores
    // writes to location -1, which lets callers set uniforms the compiler dropped.
    GLint loc = _id ? glGetUniformLocation(_id, name.c_str()) : -1;
    _locations.emplace(name, loc);
    return loc;
}

void ShaderProgram::set(const std::string& name, int v) {
    glUniform1i(location(name), v);
}
void ShaderProgram::set(const std::string& name, float v) {
    glUniform1f(location(name), v);
}
void ShaderProgram::set(const std::string& name, const Vec2& v) {
    glUniform2fv(location(name), 1, glm::value_ptr(v));
}
void ShaderProgram::set(const std::string& name, const Vec3& v) {
    glUniform3fv(location(name), 1, glm::value_ptr(v));
}
void ShaderProgram::set(const std::string& name, const Vec4& v) {
    glUniform4fv(location(name), 1, glm::value_ptr(v));
}
void ShaderProgram::set(const std::string& name, const Mat4& v) {
    // GL_FALSE means no transpose: glm stores matrices by column, as GL expects.
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(v));
}
// Uploads count matrices lying one after another from v, so v must point to at least that many.
void ShaderProgram::set(const std::string& name, const Mat4* v, int count) {
    glUniformMatrix4fv(location(name), count, GL_FALSE, glm::value_ptr(v[0]));
}

GLenum ShaderProgram::type_of(const std::string& name) const {
    auto it = _types.find(name);
    return it == _types.end() ? 0 : it->second;
}

// The type recorded by adopt picks the GL call, because GL rejects a write whose size does not
// match the uniform. For v = (1, 2, 3, 4) a vec2 gets (1, 2).
void ShaderProgram::set_by_type(const std::string& name, const Vec4& v) {
    switch (type_of(name)) {
        case GL_FLOAT:
            glUniform1f(location(name), v.x);
            break;
        case GL_FLOAT_VEC2:
            glUniform2f(location(name), v.x, v.y);
            break;
        case GL_FLOAT_VEC3:
            glUniform3f(location(name), v.x, v.y, v.z);
            break;
        case GL_FLOAT_VEC4:
            glUniform4f(location(name), v.x, v.y, v.z, v.w);
            break;
        case GL_INT:
        case GL_BOOL:
            // The cast drops the fraction: 2.9 becomes 2, and 0.5 sets a bool to false.
            glUniform1i(location(name), static_cast<int>(v.x));
            break;
        // Absent names, samplers, matrices and integer vectors end here and are left untouched.
        default:
            break;
    }
}

void ShaderProgram::bind_block(const char* name, GLuint binding) {
    GLuint index = glGetUniformBlockIndex(_id, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(_id, index, binding);
}

}  // namespace kestro
