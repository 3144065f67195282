#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

#include "engine/math/math_types.h"

namespace kestro {

// One linked GLSL 330 program. Sources get "#version 330 core" and the given defines prepended, so one
// source text serves every material variant.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // False (with error() telling why) when a stage does not compile or the program does not link.
    bool build(const std::string& vertex, const std::string& fragment, const std::string& defines = "");
    // The slow half of build(): compiles and links in whatever context is current on the calling
    // thread. 0 (with error set) on failure.
    static GLuint link(const std::string& vertex, const std::string& fragment, const std::string& defines,
                       std::string& error);
    // Takes a program linked by link(), here or in a context sharing this one; false for id 0.
    bool adopt(GLuint id);
    bool valid() const { return _id != 0; }
    const std::string& error() const { return _error; }
    void use() const { glUseProgram(_id); }

    // Location of a uniform, looked up once; -1 when the program has no such (active) uniform.
    GLint location(const std::string& name);
    void set(const std::string& name, int v);
    void set(const std::string& name, float v);
    void set(const std::string& name, const Vec2& v);
    void set(const std::string& name, const Vec3& v);
    void set(const std::string& name, const Vec4& v);
    void set(const std::string& name, const Mat4& v);
    void set(const std::string& name, const Mat4* v, int count);
    // Sets a uniform of any float vector type (or int/bool) from the leading components of v.
    void set_by_type(const std::string& name, const Vec4& v);
    // GL type of an active uniform (GL_FLOAT_VEC3, GL_SAMPLER_2D...), 0 when there is none.
    GLenum type_of(const std::string& name) const;
    // Binds a uniform block to a binding point (no-op when the program has no such block).
    void bind_block(const char* name, GLuint binding);

private:
    GLuint _id = 0;
    std::string _error;
    std::unordered_map<std::string, GLint> _locations;
    std::unordered_map<std::string, GLenum> _types;
};

}  // namespace kestro
