// A stand-in for the parts of Unity's engine assembly that the C# scripts of
// this project use, so that the tests can compile them with mcs as Unity
// would and run them under Mono. Written from what the scripts need: the
// value types carry their fields and the few operations the scripts call,
// the engine objects are plain objects, and the Java bridge types only
// compile (they throw when used: there is no Java VM under Mono).
//
// What is not Unity's: Debug also keeps every message it is given so that a
// test can read them back (TakeMessages); Object.Destroy marks the object at
// once (it then compares equal to null as a destroyed object does) and calls
// a component's OnDestroy right away, not at the end of the frame;
// AddComponent calls Awake, GameObject.SendMessage calls any method of the
// name (it is the tests' way of playing Unity's calls of Update and
// OnApplicationPause), GameObject.KeptAcrossSceneLoads tells whether
// DontDestroyOnLoad took the object, and Application.Quit only raises
// quitting.
using System;
using System.Collections.Generic;

namespace UnityEngine
{
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public override string ToString() { return "(" + x + ", " + y + ", " + z + ")"; }
    }

    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public override string ToString() { return "(" + x + ", " + y + ", " + z + ", " + w + ")"; }
    }

    public struct Pose
    {
        public Vector3 position;
        public Quaternion rotation;

        public Pose(Vector3 position, Quaternion rotation)
        {
            this.position = position;
            this.rotation = rotation;
        }

        public static Pose identity { get { return new Pose(new Vector3(0f, 0f, 0f), Quaternion.identity); } }
    }

    public static class Debug
    {
        static readonly List<string> messages = new List<string>();

        public static void Log(object message) { Keep("Log", message); }
        public static void LogWarning(object message) { Keep("LogWarning", message); }
        public static void LogError(object message) { Keep("LogError", message); }
        public static void LogException(Exception exception)
        {
            Keep("LogException", exception.GetType().Name + ": " + exception.Message);
        }

        // Not Unity's: the messages since the last call, each as
        // "<method>: <text>".
        public static string[] TakeMessages()
        {
            lock (messages)
            {
                string[] taken = messages.ToArray();
                messages.Clear();
                return taken;
            }
        }

        static void Keep(string method, object message)
        {
            string line = method + ": " + message;
            lock (messages) messages.Add(line);
            Console.WriteLine("[UnityEngine.Debug] " + line);
        }
    }

    public class Object
    {
        bool destroyed;

        public static void Destroy(Object obj)
        {
            if (obj == null) return;
            obj.destroyed = true;
            Component component = obj as Component;
            if ((object)component != null) component.Invoke("OnDestroy", null);
        }

        public static void DontDestroyOnLoad(Object target)
        {
            GameObject gameObject = target as GameObject;
            if ((object)gameObject == null) return;
            if ((object)gameObject.transform.parent != null)
            {
                Debug.LogWarning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
                return;
            }
            gameObject.KeptAcrossSceneLoads = true;
        }

        // A destroyed object equals null, as in Unity.
        public static bool operator ==(Object a, Object b)
        {
            bool aNull = (object)a == null || a.destroyed;
            bool bNull = (object)b == null || b.destroyed;
            if (aNull || bNull) return aNull && bNull;
            return ReferenceEquals(a, b);
        }

        public static bool operator !=(Object a, Object b) { return !(a == b); }
        public override bool Equals(object other) { return this == other as Object; }
        public override int GetHashCode() { return base.GetHashCode(); }
    }

    public enum TextureFormat
    {
        ARGB32 = 5,
        RGBA32 = 4,
        BGRA32 = 14,
    }

    public class Texture : Object
    {
    }

    public class Texture2D : Texture
    {
        readonly byte[] pixels;

        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain)
        {
            this.width = width;
            this.height = height;
            format = textureFormat;
            pixels = new byte[width * height * 4];
        }

        public int width { get; private set; }
        public int height { get; private set; }
        public TextureFormat format { get; private set; }

        // Four bytes a pixel for the formats declared here.
        public void LoadRawTextureData(byte[] data)
        {
            if (data.Length < pixels.Length)
                throw new ArgumentException("LoadRawTextureData: not enough data provided");
            Buffer.BlockCopy(data, 0, pixels, 0, pixels.Length);
        }

        public void Apply(bool updateMipmaps) { }

        public byte[] GetRawTextureData() { return (byte[])pixels.Clone(); }
    }

    public class Material : Object
    {
        public Texture mainTexture { get; set; }
    }

    public class Component : Object
    {
        internal GameObject owner;

        public GameObject gameObject
        {
            get
            {
                if ((object)owner == null) owner = new GameObject(this);
                return owner;
            }
        }

        public Transform transform
        {
            get
            {
                Transform self = this as Transform;
                if ((object)self != null) return self;
                return gameObject.transform;
            }
        }

        // Calls an instance method of the name, of any access, if there is one.
        internal void Invoke(string method, object argument)
        {
            var flags = System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
                        System.Reflection.BindingFlags.NonPublic;
            for (Type type = GetType(); type != null; type = type.BaseType)
            {
                System.Reflection.MethodInfo found = type.GetMethod(method, flags, null,
                    argument == null ? Type.EmptyTypes : new[] { argument.GetType() }, null);
                if (found == null) continue;
                found.Invoke(this, argument == null ? null : new[] { argument });
                return;
            }
        }
    }

    public class Transform : Component
    {
        public Vector3 localPosition { get; set; }
        public Quaternion localRotation { get; set; }
        public Transform parent { get; private set; }

        public void SetParent(Transform newParent) { parent = newParent; }
    }

    public sealed class GameObject : Object
    {
        readonly Transform own = new Transform();
        readonly List<Component> components = new List<Component>();

        public GameObject() { own.owner = this; }

        public GameObject(string name) : this() { }

        internal GameObject(Component first) : this() { components.Add(first); }

        public Transform transform { get { return own; } }

        // Not Unity's: whether DontDestroyOnLoad took the object.
        public bool KeptAcrossSceneLoads { get; internal set; }

        public T AddComponent<T>() where T : Component
        {
            T component = (T)Activator.CreateInstance(typeof(T), true);
            component.owner = this;
            components.Add(component);
            component.Invoke("Awake", null);
            return component;
        }

        public T GetComponent<T>() where T : Component
        {
            foreach (Component component in components)
                if (component is T && component != null) return (T)component;
            return null;
        }

        public void SendMessage(string methodName, object value = null)
        {
            foreach (Component component in components.ToArray())
                if (component != null) component.Invoke(methodName, value);
        }
    }

    public static class Application
    {
        public static event Action quitting;

        public static void Quit()
        {
            Action handlers = quitting;
            if (handlers != null) handlers();
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class AddComponentMenu : Attribute
    {
        public AddComponentMenu(string menuName)
        {
        }
    }

    public struct Rect
    {
        public float x;
        public float y;
        public float width;
        public float height;

        public Rect(float x, float y, float width, float height)
        {
            this.x = x;
            this.y = y;
            this.width = width;
            this.height = height;
        }
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class AndroidJavaObject : IDisposable
    {
        public AndroidJavaObject(string className, params object[] args)
        {
            throw NoJava();
        }

        protected AndroidJavaObject()
        {
        }

        public ReturnType Call<ReturnType>(string methodName, params object[] args) { throw NoJava(); }
        public FieldType GetStatic<FieldType>(string fieldName) { throw NoJava(); }
        public IntPtr GetRawObject() { throw NoJava(); }
        public void Dispose() { }

        protected static NotSupportedException NoJava()
        {
            return new NotSupportedException("the UnityEngine stand-in has no Java VM");
        }
    }

    public class AndroidJavaClass : AndroidJavaObject
    {
        public AndroidJavaClass(string className)
        {
            throw NoJava();
        }
    }
}

namespace AOT
{
    // Marks a static method that native code calls back, for IL2CPP; no
    // effect under Mono.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type type)
        {
        }
    }
}
